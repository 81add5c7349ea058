// Interned texts: IString shares one stored copy among all equal texts taken from one
// StringPool, so the many repeated bundle names of a manifest are kept once.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace AB {

class IString {
public:
    IString() = default;
    // A text of its own, shared with nothing (use StringPool::Intern to share).
    explicit IString(std::string text)
        : text_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {}

    const std::string& str() const { return text_ ? *text_ : Empty(); }
    operator const std::string&() const { return str(); }
    std::string_view view() const { return str(); }
    bool empty() const { return str().empty(); }
    std::size_t size() const { return str().size(); }
    // True when both share one stored copy (or are both empty).
    bool SharesWith(const IString& other) const {
        return text_ == other.text_ || (empty() && other.empty());
    }

    friend bool operator==(const IString& a, const IString& b) {
        return a.text_ == b.text_ || a.str() == b.str();
    }
    friend bool operator==(const IString& a, std::string_view b) { return a.view() == b; }
    friend std::ostream& operator<<(std::ostream& out, const IString& s) { return out << s.str(); }

private:
    friend class StringPool;
    explicit IString(std::shared_ptr<const std::string> text) : text_(std::move(text)) {}
    static const std::string& Empty() {
        static const std::string empty;
        return empty;
    }
    std::shared_ptr<const std::string> text_;  // none for the empty text
};

// Hands out one IString per distinct text (compared exactly).
class StringPool {
public:
    IString Intern(std::string_view text);
    std::size_t Count() const { return count_; }
    void Clear();

private:
    void Grow();
    struct Slot {
        std::uint64_t hash = 0;
        std::shared_ptr<const std::string> text;
    };
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

}  // namespace AB
