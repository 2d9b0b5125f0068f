#pragma once
// A hang in a thread test fails the test with a message instead of stalling the run. The stuck
// thread cannot be killed, so the process is ended after reporting.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>

using namespace std::chrono_literals;

#define ZV_EXPECT_FINISHES(future, limit)                                                        \
    do {                                                                                         \
        if ((future).wait_for(limit) != std::future_status::ready) {                             \
            std::fprintf(stderr, "hang: %s did not finish within %s (%s:%d)\n", #future, #limit, \
                         __FILE__, __LINE__);                                                    \
            std::fflush(stderr);                                                                 \
            std::_Exit(3);                                                                       \
        }                                                                                        \
    } while (0)
