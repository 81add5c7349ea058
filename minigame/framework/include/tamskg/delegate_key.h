// Keys of the framework's event bus: a text that may be null (null and empty are different keys),
// a target object held by its handle's slot and generation (a destroyed target stays itself), and
// the stored key with a hash that a firing can compute from its parts without building a string.
#pragma once

#include <engine/handle.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace CasualGame::TamskGShared {

// A key text, or null.
class EventText {
public:
    EventText() = default;
    EventText(std::nullptr_t) {}
    EventText(const char* text)
        : text_(text ? std::string_view(text) : std::string_view()), null_(!text) {}
    EventText(std::string_view text) : text_(text), null_(false) {}
    EventText(const std::string& text) : text_(text), null_(false) {}

    bool IsNull() const { return null_; }
    bool IsNullOrEmpty() const { return null_ || text_.empty(); }
    std::string_view View() const { return text_; }
    // Without surrounding blanks, unless null or empty.
    EventText Trimmed() const {
        if (IsNullOrEmpty() || (!IsBlank(text_.front()) && !IsBlank(text_.back()))) return *this;
        return TrimmedSlow();
    }

private:
    static bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    EventText TrimmedSlow() const;

    std::string_view text_;
    bool null_ = true;
};

// The object an event is fired for; none means the root registry.
class EventTarget {
public:
    EventTarget() = default;
    EventTarget(std::nullptr_t) {}
    EventTarget(const engine::EngineObject* object)
        : slot_(object ? object->Slot() : 0), generation_(object ? object->Generation() : 0) {}
    template <class T>
    EventTarget(const engine::Handle<T>& handle)
        : slot_(handle.RawSlot()), generation_(handle.RawGeneration()) {}

    bool IsNone() const { return generation_ == 0; }
    uint32_t Slot() const { return slot_; }
    uint32_t Generation() const { return generation_; }
    friend bool operator==(const EventTarget&, const EventTarget&) = default;

private:
    uint32_t slot_ = 0;
    uint32_t generation_ = 0;
};

// A key as a firing sees it: the text is head, followed by "_" and extra when extra is not empty.
struct EventKeyView {
    std::string_view head;
    std::string_view extra;
    bool null = false;
    EventTarget target;
};

struct EventKey {
    std::string text;
    bool null = false;
    EventTarget target;
    size_t hash = 0;

    EventKey() = default;
    explicit EventKey(const EventKeyView& view);
    // The key text as it shows in logs.
    const std::string& Text() const { return text; }
    friend bool operator==(const EventKey& a, const EventKey& b) {
        return a.hash == b.hash && a.null == b.null && a.target == b.target && a.text == b.text;
    }
};

size_t HashOf(const EventKeyView& view);

struct EventKeyHash {
    using is_transparent = void;
    size_t operator()(const EventKey& key) const { return key.hash; }
    size_t operator()(const EventKeyView& view) const { return HashOf(view); }
};

struct EventKeyEqual {
    using is_transparent = void;
    bool operator()(const EventKey& a, const EventKey& b) const { return a == b; }
    bool operator()(const EventKeyView& v, const EventKey& k) const { return Matches(k, v); }
    bool operator()(const EventKey& k, const EventKeyView& v) const { return Matches(k, v); }
    static bool Matches(const EventKey& k, const EventKeyView& v) {
        if (k.null != v.null || !(k.target == v.target)) return false;
        const std::string_view t = k.text;
        if (v.extra.empty()) return t == v.head;
        return t.size() == v.head.size() + 1 + v.extra.size() &&
               t.substr(0, v.head.size()) == v.head && t[v.head.size()] == '_' &&
               t.substr(v.head.size() + 1) == v.extra;
    }
};

}  // namespace CasualGame::TamskGShared

template <>
struct std::hash<CasualGame::TamskGShared::EventKey> {
    size_t operator()(const CasualGame::TamskGShared::EventKey& key) const { return key.hash; }
};
