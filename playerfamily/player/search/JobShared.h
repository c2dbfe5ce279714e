#pragma once
// Values the job worker and the wait dialog's timer share across the two threads.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace dud::player {

// A text written by one thread and read by another: each write publishes a new copy.
class SharedText {
public:
    void set(std::string text) { m_text.store(std::make_shared<const std::string>(std::move(text))); }
    std::string get() const {
        const std::shared_ptr<const std::string> text = m_text.load();
        return text ? *text : std::string();
    }

private:
    std::atomic<std::shared_ptr<const std::string>> m_text;
};

// What the search sheet chose (its result after OK), and what a job is given.
struct SearchResult {
    std::string destination;
    uint64_t start = 0;
    uint64_t end = 0;
    std::string cameraMask = std::string(64, '0');
    std::string typeMask = "00000";
    bool secondStream = false;
    bool copyPlayer = false;
};
using JobChoice = SearchResult;

} // namespace dud::player
