// Running one piece of test code on several threads at once.
#pragma once

#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <thread>
#include <vector>

namespace qor::test {

// Runs fn(i) on n threads that start together.
template <typename F>
void race(int n, F &&fn) {
    std::latch start(n);
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            fn(i);
        });
    for (std::thread &t : threads) t.join();
}

// Runs `rounds` races of fn(i) on the same n threads: before each round
// prepare(round) runs, after it check(round), both while every thread waits.
// Starting the threads once keeps many short rounds quick.
template <typename Prepare, typename F, typename Check>
void race_rounds(int n, int rounds, Prepare &&prepare, F &&fn, Check &&check) {
    int step = 0;  // the barrier's phases: each starts a round and ends the one before
    auto between = [&]() noexcept {
        if (step > 0) check(step - 1);
        if (step < rounds) prepare(step);
        ++step;
    };
    std::barrier sync(n, between);
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            for (int r = 0; r < rounds; ++r) {
                sync.arrive_and_wait();
                fn(i);
            }
            sync.arrive_and_wait();
        });
    for (std::thread &t : threads) t.join();
}

// Runs fn(i) on n threads and joins them. Threads that have not all finished
// within `limit` are taken to wait for each other for ever: they cannot be
// joined, so the program says what is stuck and ends at once.
template <typename F>
void run_unless_stuck(int n, std::chrono::seconds limit, const char *what, F &&fn) {
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            fn(i);
            ++finished;
        });
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (finished.load() < n && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (finished.load() < n) {
        std::fprintf(stderr, "%s: %d of %d threads stuck\n", what, n - finished.load(), n);
        std::_Exit(1);
    }
    for (std::thread &t : threads) t.join();
}

}  // namespace qor::test
