// Ports for programs that run the core without a window: the package tool,
// the benchmark and the fuzzer. No message is shown; a yield costs what the
// program's costs when no message waits (a count, and a look at the clock
// every 64 K yields); the clock is the machine's.
#pragma once

#include <chrono>
#include <ctime>
#include <thread>

#include "platform/ports.h"

namespace zd {

class QuietUi : public UserInterface {
public:
    MessageAnswer ShowMessage(const std::string&, const std::string&, MessageIcon, MessageButtons) override {
        return MessageAnswer::Ok;
    }
    void SetBusyPointer(bool) override {}
    void LetWindowsUpdate() override { LetWindowsUpdateMany(1); }
    void LetWindowsUpdateMany(std::uint32_t count) override {
        const auto before = yields_;
        yields_ += count;
        if ((before >> 16) != (yields_ >> 16)) lastLook_ = std::chrono::steady_clock::now();
    }
    unsigned long long Yields() const { return yields_; }

private:
    unsigned long long yields_ = 0;
    std::chrono::steady_clock::time_point lastLook_;
};

class QuietClock : public Clock {
public:
    int SecondOfMinute() override {
        const std::time_t now = std::time(nullptr);
        return static_cast<int>(now % 60);
    }
    std::int64_t MonotonicMs() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void Sleep(std::uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

// The quiet ports an extraction needs, over a file system.
struct QuietPorts {
    explicit QuietPorts(FileSystem& f) : fs(f) {}
    FileSystem& fs;
    QuietUi ui;
    QuietClock clock;
};

}  // namespace zd
