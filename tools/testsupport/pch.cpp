// The object that carries the test targets' shared precompiled header; it
// defines nothing.
