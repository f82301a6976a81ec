#pragma once

#include "gate/relay_sender.h"

#include <string>
#include <string_view>
#include <vector>

namespace parkora::test {

struct SentCommand {
    std::string host, port, command;
};

// Records relay commands instead of sending them; can be told to fail like a dead panel.
class RecordingRelay final : public gate::RelaySender {
public:
    void send(const std::string& host, const std::string& port, std::string_view command) override {
        ++attempts;
        if (!failWith.empty()) {
            throw gate::RelayError(failWith, failConnected);
        }
        sent.push_back({host, port, std::string(command)});
    }
    std::vector<SentCommand> sent;
    std::string failWith;       // the sender's text of the failure; empty: succeed
    bool failConnected = false; // the failure came after the connection was made
    int attempts = 0;
};

} // namespace parkora::test
