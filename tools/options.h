/*
 * Splits a command line into named options and positional words, and reads environment variables
 * with a fallback. The constructor does all the parsing and the getters only look up its result.
 * Names are not checked against a list, so callers test missingValues() and the positional count
 * themselves.
 */
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace parkora::tools {

// "--name value" and "--flag" options after positional words.
class Options {
public:
    Options(int argc, char** argv, const std::vector<std::string>& flags) {
        for (int i = 1; i < argc; ++i) {
            std::string a = argv[i];
            if (a.rfind("--", 0) == 0) {
                const std::string name = a.substr(2);
                bool isFlag = false;
                for (const auto& f : flags) {
                    isFlag = isFlag || f == name;
                }
                // The next word is taken as the value whatever it looks like: "--user --port 5"
                // stores "--port" under user and leaves 5 as a positional word.
                if (isFlag || i + 1 >= argc) {
                    values_[name] = isFlag ? "1" : "";
                    if (!isFlag) {
                        missing_.push_back(name);
                    }
                } else {
                    // A repeated option overwrites the earlier value, so the last one wins.
                    values_[name] = argv[++i];
                }
            } else {
                positional_.push_back(a);
            }
        }
    }
    std::optional<std::string> get(const std::string& name) const {
        auto it = values_.find(name);
        return it == values_.end() ? std::nullopt : std::optional(it->second);
    }
    std::string get(const std::string& name, const std::string& fallback) const {
        return get(name).value_or(fallback);
    }
    bool has(const std::string& name) const { return values_.count(name) != 0; }
    const std::vector<std::string>& positional() const { return positional_; }
    const std::vector<std::string>& missingValues() const { return missing_; }

private:
    std::map<std::string, std::string> values_;
    std::vector<std::string> positional_;
    std::vector<std::string> missing_;
};

// An empty variable counts as unset.
inline std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

} // namespace parkora::tools
