// The hand-off between the transform's thread and its writer: either side
// that waits for a late other side sleeps soon instead of spinning, and
// every post is taken once. (Quick hand-offs, taken within the look, are
// those of every large transform in tests/coding/OverlapTest.cpp.)
#include "files/posix/WriterHandoff.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace {

// The scheduler's state of a thread of this process: 'R' running, 'S' asleep.
char StateOf(pid_t tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The name in parentheses may hold spaces; the state follows it.
    const std::size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

// Waits until the thread sleeps; false when it has not after ten seconds.
bool AwaitAsleep(pid_t tid)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (StateOf(tid) != 'S') {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}

double CpuMicroseconds(std::thread &thread)
{
    clockid_t clock;
    if (pthread_getcpuclockid(thread.native_handle(), &clock) != 0)
        return -1;
    timespec now {};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

struct LateCase {
    const char *name;
    bool writerWaits; // else the posting side waits for a late write
};

void PrintTo(const LateCase &row, std::ostream *os)
{
    *os << row.name;
}

class LateOtherSideTest : public ::testing::TestWithParam<LateCase> { };

// The other side acts only once the waiting thread is seen asleep, so every
// wait is a long one: a waiter that spun for it would use its CPU the whole
// time. What a wait may cost is a short look and a wake-up, far below the
// 200 microseconds allowed here; the spin this replaced took about 550.
TEST_P(LateOtherSideTest, WaiterSleepsInsteadOfSpinning)
{
    constexpr int kRounds = 50;
    constexpr double kMostPerWait = 200;
    WriterHandoff handoff;
    std::atomic<pid_t> waiterTid { 0 };
    std::atomic<int> taken { 0 };
    std::thread waiter;
    double cpu = 0;
    if (GetParam().writerWaits) {
        waiter = std::thread([&] {
            waiterTid = gettid();
            while (handoff.awaitPosted()) {
                ++taken;
                handoff.done();
            }
        });
        while (waiterTid == 0)
            std::this_thread::yield();
        for (int round = 0; round < kRounds; ++round) {
            ASSERT_TRUE(AwaitAsleep(waiterTid)) << "the writer did not go to sleep, round " << round;
            handoff.post();
            handoff.awaitDone();
        }
        cpu = CpuMicroseconds(waiter);
        handoff.stop();
    } else {
        waiter = std::thread([&] {
            waiterTid = gettid();
            for (int round = 0; round < kRounds; ++round) {
                handoff.post();
                handoff.awaitDone();
            }
            handoff.stop();
        });
        while (waiterTid == 0)
            std::this_thread::yield();
        while (handoff.awaitPosted()) {
            ++taken;
            ASSERT_TRUE(AwaitAsleep(waiterTid)) << "the poster did not go to sleep, post " << taken;
            if (taken == kRounds)
                cpu = CpuMicroseconds(waiter);
            handoff.done();
        }
    }
    waiter.join();
    EXPECT_EQ(taken, kRounds);
    ASSERT_GE(cpu, 0);
    EXPECT_LT(cpu / kRounds, kMostPerWait) << "microseconds of CPU per wait for a late other side";
}

INSTANTIATE_TEST_SUITE_P(Sides, LateOtherSideTest,
    ::testing::Values(LateCase { "WriterWaitsForAPost", true }, LateCase { "PosterWaitsForTheWrite", false }),
    [](const auto &info) { return info.param.name; });

} // namespace
