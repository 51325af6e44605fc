/*
 * Checks how errors combine and how a stop request reaches a waiting thread. Wrapping and joining
 * must carry text, kind and the cancellation mark along. A cancelled stop signal must end a wait
 * early and then hand out an error that carries that same mark.
 */
#include "core/error.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/stop_signal.h"

namespace scrollcap {
namespace {

TEST(Error, WrapInsertsCauseTextAndKeepsCause) {
  Error e = Error::wrap("无法保存：%w", Error("磁盘已满"));
  EXPECT_EQ(e.text(), "无法保存：磁盘已满");
  // Fatal on failure, because the next line indexes the first cause.
  ASSERT_EQ(e.causes().size(), 1u);
  EXPECT_EQ(e.causes()[0].text(), "磁盘已满");
  EXPECT_FALSE(e.isCancellation());
}

TEST(Error, JoinTable) {
  struct Case {
    const char* label;
    std::optional<Error> a, b;
    std::optional<std::string> text;
  };
  // clang-format off
  const Case cases[] = {
      {"none", std::nullopt, std::nullopt, std::nullopt},
      {"first only", Error("a"), std::nullopt, "a"},
      {"second only", std::nullopt, Error("b"), "b"},
      {"both, first first", Error("a"), Error("b"), "a\nb"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto j = Error::join(c.a, c.b);
    // Both sides must agree on being empty before the loop body reads the expected text; for two
    // empty inputs the join itself is empty and nothing more is compared.
    ASSERT_EQ(j.has_value(), c.text.has_value());
    if (j) {
      EXPECT_EQ(j->text(), *c.text);
    }
  }
}

TEST(Error, CancellationIsRecognisedThroughWrapsAndJoins) {
  EXPECT_TRUE(Error::cancellation().isCancellation());
  EXPECT_TRUE(Error::wrap("x %w", Error::cancellation()).isCancellation());
  // The cancellation is the second error here, so the mark must be found past the first one,
  // whereas the kind of a join comes from its first error.
  EXPECT_TRUE(Error::join(Error("a"), Error::cancellation())->isCancellation());
  EXPECT_FALSE(Error("操作已取消").isCancellation());  // same text is not the same error
}

TEST(Error, KindsSurviveWrapsAndJoins) {
  struct Case {
    const char* label;
    Error error;
    errorKind kind;
  };
  const Error lost("目标窗口已移动、关闭或最小化", errorKind::targetLost);
  const Case cases[] = {
      {"a plain text", Error("x"), errorKind::failed},
      {"its own kind", lost, errorKind::targetLost},
      {"a wrap takes its cause's", Error::wrap("截图失败：%w", lost), errorKind::targetLost},
      {"a join takes the first's", *Error::join(lost, Error("y", errorKind::system)), errorKind::targetLost},
      {"a join of one is that one", *Error::join(std::nullopt, Error("y", errorKind::system)), errorKind::system},
      {"a system call", Error::system("write", 28), errorKind::system},
      {"the cancellation", Error::cancellation(), errorKind::cancelled},
      {"memory", Error::outOfMemory(), errorKind::outOfMemory},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.kind(), c.kind) << c.label;
  EXPECT_EQ(fail("z", errorKind::badData).error().kind(), errorKind::badData);
}

TEST(StopSignal, CancelFromAnotherThreadWakesAWaitAtOnce) {
  auto stop = StopSignal::create();
  auto cancel = stop->canceller();
  std::thread t([&] {
    cancel();
    cancel();
  });  // more than once is fine
  const auto start = std::chrono::steady_clock::now();
  // The cancel may land before or during the wait, and both must return true. The 60 seconds only
  // run out if the wake-up is lost, and the 30-second bound below then fails.
  EXPECT_TRUE(stop->waitFor(std::chrono::seconds(60)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  // The thread uses the canceller by reference, so it has to end before this scope does.
  t.join();
  EXPECT_TRUE(stop->cancelled());
  ASSERT_FALSE(stop->check());
  EXPECT_TRUE(stop->check().error().isCancellation());
}

TEST(StopSignal, WaitWithoutCancelTimesOut) {
  auto stop = StopSignal::create();
  EXPECT_FALSE(stop->waitFor(std::chrono::milliseconds(5)));
  EXPECT_TRUE(stop->check().has_value());
}

}  // namespace
}  // namespace scrollcap
