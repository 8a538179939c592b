/*
 * Hands both waits to Qt Test, which processes events while waiting.
 */
#include "tests/support/Wait.h"

#include <QTest>

namespace TestUtils {

bool WaitFor(const std::function<bool()>& Condition, int TimeoutMs) { return QTest::qWaitFor(Condition, TimeoutMs); }

void Spin(int Ms) { QTest::qWait(Ms); }

} // namespace TestUtils
