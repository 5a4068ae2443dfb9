// Process-wide state that belongs to one run of a program.
//
// Some modules keep one value for the whole process: the open names.dat, the
// info-code status of each reader edition, the data directory the walks read
// below. A run of a program must find them as a new process would, and the
// caller of a run (a test that runs programs one after the other in one
// process) must find them as it left them. Each such module holds one
// PerRunState at namespace scope in the .cpp that holds the state, so the
// state and its entry are linked together; a RunStateScope, entered by the
// program runner for every run, makes every listed state fresh and gives
// back what each held before when the run ends, however it ends.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

class PerRunState {
 public:
  // Makes the state fresh for a run and returns what gives back the value it
  // held before.
  using Enter = std::function<std::function<void()>()>;

  // Adds the state to the process's list; the entry leaves it when it goes.
  explicit PerRunState(Enter enter);
  ~PerRunState();
  PerRunState(const PerRunState&) = delete;
  PerRunState& operator=(const PerRunState&) = delete;

  std::function<void()> enter() const { return enter_(); }

 private:
  Enter enter_;
};

// The Enter of a value that starts every run as a value-initialised T (the
// value it has when the process starts); `state` gives the value itself.
template <typename T>
PerRunState::Enter freshValueFor(T& (*state)()) {
  return [state] {
    auto saved = std::make_shared<T>(std::move(state()));
    state() = T{};
    return std::function<void()>([state, saved] { state() = std::move(*saved); });
  };
}

// Every listed state fresh for the object's lifetime; the former values come
// back, in the reverse order, when it goes.
class RunStateScope {
 public:
  RunStateScope();
  ~RunStateScope();
  RunStateScope(const RunStateScope&) = delete;
  RunStateScope& operator=(const RunStateScope&) = delete;

 private:
  std::vector<std::function<void()>> giveBack_;
};

}  // namespace platform
