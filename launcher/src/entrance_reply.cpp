// Streaming readers of entrance replies: flattening with limits, and masking for the log.
// Both walk the JSON as events, so deep nesting costs no stack.
#include "launcher/entrance_reply.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include <text/utf.h>

#include "launcher/errors.h"

namespace Morv {
namespace {

using json = nlohmann::json;

// Turns a JSON reply into flat name-to-text pairs, or into a copy whose secret values are starred
// out. The SAX parser pushes events into a handler, and a handler method that returns false ends
// the parse. FlattenHandler keeps scalars of the top level and of objects one level below, and
// gives deeper containers and arrays to a CompactWriter, which rebuilds them as JSON text.
// FlattenEntranceReply then joins outer and inner names with an underscore. MaskHandler drives the
// same writer but swaps values under secret-looking names for a fixed mark.
std::string FloatText(double value, const std::string& raw) {
    // Such a number reaches us as a double, which would round it; 18446744073709551616 keeps its
    // digits because the raw token is returned.
    if (raw.find_first_of(".eE") == std::string::npos) return raw;  // an integer too large
    // Plain decimal notation with the shortest digits that read back the same value.
    char buffer[400];
    // 1e3 becomes 1000, 2.50 becomes 2.5. The longest fixed form of a double stays below 400
    // characters, so the conversion cannot run out of room.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

std::string JsonString(const std::string& text) {
    // With the replace handler, invalid UTF-8 turns into the replacement character; the default
    // handler would throw.
    return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

// Writes events back as compact JSON; used for values kept as text and for the masked log.
class CompactWriter {
public:
    void Scalar(const std::string& token) {
        Separate();
        out_ += token;
        AfterValue();
    }
    void Open(char bracket) {
        // The comma belongs to the parent container, so it is written before the new container's
        // own flag is pushed.
        Separate();
        out_ += bracket;
        first_.push_back(true);
        expectingValueAfterKey_ = false;
    }
    void Close(char bracket) {
        out_ += bracket;
        first_.pop_back();
        AfterValue();
    }
    // Writes the comma for the whole pair, then sets the flag that stops the value from adding
    // another. For {"a":1,"b":2} the comma comes from Key("b"), not from Scalar.
    void Key(const std::string& key) {
        if (!first_.empty() && !first_.back()) out_ += ',';
        if (!first_.empty()) first_.back() = false;
        out_ += JsonString(key);
        out_ += ':';
        expectingValueAfterKey_ = true;
    }
    std::size_t Depth() const { return first_.size(); }
    std::string Take() { return std::move(out_); }

private:
    // In [1,2] the first scalar finds the flag true, writes no comma and clears it; the second
    // finds it false and writes one.
    void Separate() {
        if (expectingValueAfterKey_) {
            expectingValueAfterKey_ = false;
            return;
        }
        if (!first_.empty()) {
            if (!first_.back()) out_ += ',';
            first_.back() = false;
        }
    }
    void AfterValue() { expectingValueAfterKey_ = false; }
    std::string out_;
    // One flag per open bracket, true until that container gets its first entry.
    std::vector<bool> first_;
    bool expectingValueAfterKey_ = false;
};

// ---- flattening ----

struct FlatValue {
    // Kept apart from the text because nulls are left out of the result while empty strings are
    // kept.
    bool isNull = false;
    std::string text;
};

// isObject selects the part in use: inner for an object, value for everything else.
struct TopMember {
    bool isObject = false;
    FlatValue value;
    OrderedDict<std::string, FlatValue> inner;
};

// {"a":1,"b":{"c":true,"d":[1,2]}} ends as a=1, b_c=True and b_d=[1,2]. While capture_ is set,
// events go to the writer and depth_ stands still.
class FlattenHandler : public nlohmann::json_sax<json> {
public:
    bool notObject = false;
    OrderedDict<std::string, TopMember> members;

    bool null() override { return Value(std::nullopt); }
    // The first text is stored for a plain member, the second is used inside captured JSON, where
    // it must stay valid: true gives True, but [true] stays [true].
    bool boolean(bool v) override { return Value(v ? "True" : "False", v ? "true" : "false"); }
    bool number_integer(number_integer_t v) override {
        return Value(std::to_string(v), std::to_string(v));
    }
    bool number_unsigned(number_unsigned_t v) override {
        return Value(std::to_string(v), std::to_string(v));
    }
    bool number_float(number_float_t v, const string_t& raw) override {
        return Value(FloatText(v, raw), raw);
    }
    bool string(string_t& v) override { return Value(v, JsonString(v)); }
    bool binary(binary_t&) override { return Value(std::string(), "null"); }

    bool start_object(std::size_t) override {
        Count();
        if (capture_) {
            capture_->Open('{');
            return true;
        }
        if (depth_ == 0) {
            depth_ = 1;
            return true;
        }
        if (depth_ == 1) {
            // Starts empty so that nothing from the previous nested object remains.
            nested_ = TopMember{};
            nested_.isObject = true;
            depth_ = 2;
            return true;
        }
        BeginCapture('{');
        return true;
    }
    bool end_object() override {
        if (capture_) return CloseCapture('}');
        if (depth_ == 2) {
            // topKey_ still names this object, since the keys inside it went to innerKey_ or to
            // the writer.
            members.Set(topKey_, std::move(nested_));
            depth_ = 1;
        } else {
            depth_ = 0;
        }
        return true;
    }
    bool start_array(std::size_t) override {
        Count();
        if (capture_) {
            capture_->Open('[');
            return true;
        }
        if (depth_ == 0) {
            notObject = true;
            return false;
        }
        BeginCapture('[');
        return true;
    }
    // capture_ is set here: a top-level array already stopped the parse, and any other array
    // starts or joins a capture.
    bool end_array() override { return CloseCapture(']'); }
    bool key(string_t& k) override {
        // Captured keys must not touch topKey_ or innerKey_, because Store needs the key of the
        // captured value once its last bracket closes.
        if (capture_) {
            capture_->Key(k);
        } else if (depth_ == 1) {
            topKey_ = k;
        } else {
            innerKey_ = k;
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        notObject = true;
        return false;
    }

private:
    void Count() {
        // Scalars and containers count, keys do not. Exactly kMaxValues values pass and the next
        // one throws.
        if (++values_ > EntranceReplyLimits::kMaxValues)
            throw OverflowError("Internal Parser Error: Too many parsed values.");
    }
    // A missing text means JSON null. A scalar at depth 0, such as a reply of just 42, marks the
    // reply as not an object.
    bool Value(std::optional<std::string> text, const std::string& token = "null") {
        Count();
        if (capture_) {
            capture_->Scalar(token);
            return true;
        }
        if (depth_ == 0) {
            notObject = true;
            return false;
        }
        Store(text ? FlatValue{false, std::move(*text)} : FlatValue{true, {}});
        return true;
    }
    void Store(FlatValue value) {
        if (depth_ == 1) {
            TopMember member;
            member.value = std::move(value);
            members.Set(topKey_, std::move(member));
        } else {
            nested_.inner.Set(innerKey_, std::move(value));
        }
    }
    void BeginCapture(char bracket) {
        capture_.emplace();
        capture_->Open(bracket);
    }
    bool CloseCapture(char bracket) {
        capture_->Close(bracket);
        // Depth zero means the outermost captured bracket has closed. The text is taken before the
        // reset destroys the writer, and without the reset later members would go on into the
        // capture.
        if (capture_->Depth() == 0) {
            std::string text = capture_->Take();
            capture_.reset();
            Store(FlatValue{false, std::move(text)});
        }
        return true;
    }

    int depth_ = 0;  // 1: top-level object, 2: an object inside it
    std::size_t values_ = 0;
    std::string topKey_;
    std::string innerKey_;
    TopMember nested_;
    std::optional<CompactWriter> capture_;
};

// ---- masking ----

bool IsSecretName(std::string name) {
    // The cast to unsigned char matters: tolower is undefined for negative char values.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Matches anywhere in the name, so AccessToken and api_key count, and so does monkey.
    for (const char* word : {"token", "key", "secret", "password"})
        if (name.find(word) != std::string::npos) return true;
    return false;
}

// {"user":"x","tokens":{"a":[1]}} becomes {"user":"x","tokens":"***"}: hidden_ goes to 1 at the
// brace, 2 at the bracket and back to 0, and nothing in between is written.
class MaskHandler : public nlohmann::json_sax<json> {
public:
    CompactWriter writer;

    bool null() override { return Scalar("null"); }
    bool boolean(bool v) override { return Scalar(v ? "true" : "false"); }
    bool number_integer(number_integer_t v) override { return Scalar(std::to_string(v)); }
    bool number_unsigned(number_unsigned_t v) override { return Scalar(std::to_string(v)); }
    bool number_float(number_float_t, const string_t& raw) override { return Scalar(raw); }
    bool string(string_t& v) override { return Scalar(JsonString(v)); }
    bool binary(binary_t&) override { return Scalar("null"); }
    bool start_object(std::size_t) override { return Open('{'); }
    bool end_object() override { return Close('}'); }
    bool start_array(std::size_t) override { return Open('['); }
    bool end_array() override { return Close(']'); }
    bool key(string_t& k) override {
        if (hidden_ > 0) return true;
        writer.Key(k);
        maskNext_ = IsSecretName(k);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    bool Scalar(const std::string& token) {
        if (hidden_ > 0) return true;
        // Null stays visible, so the log still shows that a secret was absent.
        writer.Scalar(maskNext_ && token != "null" ? "\"***\"" : token);
        maskNext_ = false;
        return true;
    }
    bool Open(char bracket) {
        if (hidden_ > 0 || maskNext_) {
            // Only the outermost masked container writes the mark; those inside it just raise the
            // depth so that the closing brackets pair up.
            if (hidden_ == 0) writer.Scalar("\"***\"");
            ++hidden_;
            maskNext_ = false;
            return true;
        }
        writer.Open(bracket);
        return true;
    }
    bool Close(char bracket) {
        if (hidden_ > 0) {
            --hidden_;
            return true;
        }
        writer.Close(bracket);
        return true;
    }
    int hidden_ = 0;  // depth inside a masked container
    bool maskNext_ = false;
};

}  // namespace

std::optional<EntranceInfo> FlattenEntranceReply(std::string_view text) {
    // The limit counts UTF-16 units, so a character outside the basic plane counts as two.
    if (text::Utf16Length(text) > EntranceReplyLimits::kMaxCharacters)
        throw OverflowError("Input Json is too long.");
    FlattenHandler handler;
    // The last two arguments make text after the JSON value an error and reject comments.
    bool ok = json::sax_parse(text, &handler, json::input_format_t::json, true, false);
    if (!ok || handler.notObject) return std::nullopt;
    EntranceInfo info;
    for (const auto& [name, member] : handler.members) {
        if (member.isObject) {
            for (const auto& [inner, value] : member.inner)
                if (!value.isNull) info.Set(name + "_" + inner, value.text);
        } else if (!member.value.isNull) {
            info.Set(name, member.value.text);
        }
    }
    return info;
}

std::string MaskReplyForLog(std::string_view reply) {
    MaskHandler handler;
    bool ok = json::sax_parse(reply, &handler, json::input_format_t::json, true, false);
    if (!ok) return std::string(reply);
    return handler.writer.Take();
}

}  // namespace Morv
