#pragma once
// The one bounded wait of the tests and benchmarks: pumps the event loop until a condition
// holds or the time is up. Every wait on the network or on timers goes through it.
#include <functional>

namespace TestUtils {

// True as soon as Condition holds; false when TimeoutMs (milliseconds) passed first.
bool WaitFor(const std::function<bool()>& Condition, int TimeoutMs = 5000);
// Pumps events for Ms milliseconds: for checking that something does NOT arrive.
void Spin(int Ms);

} // namespace TestUtils
