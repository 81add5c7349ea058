// Payload JSON mapping (writer and reader) and the payload builders.
#include "hesk/chat/payload.h"

#include <nlohmann/json.hpp>

#include "payload_json.h"

namespace Hesk::Chat {
namespace {

using json = nlohmann::ordered_json;

// Converts payloads to and from JSON and builds them from typed values. Writing goes through the
// Value overloads and emits each member, with null for what is absent. Reading mirrors this:
// ReadValue creates the typed object, ReadBase fills the shared type fields and a Fill overload
// the rest. The helpers throw BadMember when a member has an unusable type; PayloadFromJsonValue
// catches it and returns none, so a caller never gets a half-read payload. A new field has to be
// added on both sides, in Value and in Fill, under the same key.
struct BadMember {};

json Text(const OptText& t) {
    return t ? json(*t) : json(nullptr);
}
// No map gives null and an empty map gives {}, so the two stay distinct through a round trip.
json Map(const TextMap& m) {
    if (!m) return nullptr;
    json out = json::object();
    for (const auto& [k, v] : *m) out[k] = v;
    return out;
}

// Called last in each Value overload. ordered_json keeps insertion order, so the two type fields
// follow the type's own members in the text. The enum goes out as its number.
void Base(json& out, const PayloadValueBase& v) {
    out["payloadTypeInString"] = Text(v.payloadTypeInString);
    out["payloadTypeInEnum"] = static_cast<std::int32_t>(v.payloadTypeInEnum);
}

json Value(const TextPayloadVal& v) {
    json out = json::object();
    out["content"] = Text(v.content);
    out["contentTranslated"] = Map(v.contentTranslated);
    Base(out, v);
    return out;
}
json Value(const ImagePayloadVal& v) {
    json out = json::object();
    out["mediaUrl"] = Text(v.mediaUrl);
    out["title"] = Text(v.title);
    out["titleTranslated"] = Map(v.titleTranslated);
    Base(out, v);
    return out;
}
json Value(const AudioPayloadVal& v) {
    json out = json::object();
    out["mediaUrl"] = Text(v.mediaUrl);
    out["mediaUrlTranslated"] = Map(v.mediaUrlTranslated);
    out["content"] = Text(v.content);
    out["contentTranslated"] = Map(v.contentTranslated);
    Base(out, v);
    return out;
}
json Value(const VideoPayloadVal& v) {
    json out = json::object();
    out["mediaUrl"] = Text(v.mediaUrl);
    Base(out, v);
    return out;
}
json Value(const UserDefinedPayloadVal& v) {
    json out = json::object();
    out["data"] = Text(v.data);
    Base(out, v);
    return out;
}
json Value(const MailAnnouncePayloadValue& v) {
    json out = json::object();
    out["message_type"] = Text(v.message_type);
    out["message_id"] = Text(v.message_id);
    out["game_id"] = Text(v.game_id);
    out["present_mail_group_jid"] = Text(v.present_mail_group_jid);
    out["leave_mail_group_jid"] = Text(v.leave_mail_group_jid);
    out["need_copy_mail_group_region_id"] = Text(v.need_copy_mail_group_region_id);
    out["need_copy_mail_group_type"] = v.need_copy_mail_group_type;
    out["need_copy_mail_group_id"] = v.need_copy_mail_group_id;
    Base(out, v);
    return out;
}
template <class T>
json Value(const std::shared_ptr<T>& v) {
    return v ? Value(*v) : json(nullptr);
}

// Reading: a member that is present must have a usable type; null keeps none.
void Read(const json& in, const char* name, OptText& out) {
    const auto it = in.find(name);
    if (it == in.end()) return;
    if (it->is_null()) {
        out.reset();
    } else if (it->is_string()) {
        out = it->get<std::string>();
    } else {
        throw BadMember{};
    }
}
void Read(const json& in, const char* name, TextMap& out) {
    const auto it = in.find(name);
    if (it == in.end()) return;
    if (it->is_null()) {
        out.reset();
        return;
    }
    if (!it->is_object()) throw BadMember{};
    // Filled aside and moved in at the end, so a bad entry leaves out unchanged. A null entry is
    // kept as empty text: {"en":null} gives one entry, en with "".
    std::map<std::string, std::string> map;
    for (const auto& [k, v] : it->items()) {
        if (v.is_null()) {
            map[k] = "";
        } else if (v.is_string()) {
            map[k] = v.get<std::string>();
        } else {
            throw BadMember{};
        }
    }
    out = std::move(map);
}
// Accepts an integer or a string holding one, such as 7 or "7". Missing or null leaves out at its
// current value, unlike Read, where null clears it. A fraction such as 7.5 or a boolean throws.
template <class I>
void ReadInt(const json& in, const char* name, I& out) {
    const auto it = in.find(name);
    if (it == in.end() || it->is_null()) return;
    if (it->is_number_integer()) {
        out = it->get<I>();
    } else if (it->is_string()) {
        try {
            std::size_t used = 0;
            const auto text = it->get<std::string>();
            const long long v = std::stoll(text, &used);
            // stoll stops at the first character that is not part of the number: for "12x" used is
            // 2 while the size is 3, so the text is rejected. This BadMember is not a logic_error
            // and passes the catch below, which is there for stoll's own invalid_argument and
            // out_of_range.
            if (used != text.size()) throw BadMember{};
            out = static_cast<I>(v);
        } catch (const std::logic_error&) {
            throw BadMember{};
        }
    } else {
        throw BadMember{};
    }
}
// Goes through an int32 seeded with the current value, because ReadInt leaves its target alone
// when the member is missing or null; the type set beforehand then survives.
void ReadEnum(const json& in, PayloadType& out) {
    std::int32_t v = static_cast<std::int32_t>(out);
    ReadInt(in, "payloadTypeInEnum", v);
    out = static_cast<PayloadType>(v);
}
void ReadBase(const json& in, PayloadValueBase& v) {
    Read(in, "payloadTypeInString", v.payloadTypeInString);
    ReadEnum(in, v.payloadTypeInEnum);
}

void Fill(const json& in, TextPayloadVal& v) {
    Read(in, "content", v.content);
    Read(in, "contentTranslated", v.contentTranslated);
}
void Fill(const json& in, ImagePayloadVal& v) {
    Read(in, "mediaUrl", v.mediaUrl);
    Read(in, "title", v.title);
    Read(in, "titleTranslated", v.titleTranslated);
}
void Fill(const json& in, AudioPayloadVal& v) {
    Read(in, "mediaUrl", v.mediaUrl);
    Read(in, "mediaUrlTranslated", v.mediaUrlTranslated);
    Read(in, "content", v.content);
    Read(in, "contentTranslated", v.contentTranslated);
}
void Fill(const json& in, VideoPayloadVal& v) {
    Read(in, "mediaUrl", v.mediaUrl);
}
void Fill(const json& in, UserDefinedPayloadVal& v) {
    Read(in, "data", v.data);
}
void Fill(const json& in, MailAnnouncePayloadValue& v) {
    Read(in, "message_type", v.message_type);
    Read(in, "message_id", v.message_id);
    Read(in, "game_id", v.game_id);
    Read(in, "present_mail_group_jid", v.present_mail_group_jid);
    Read(in, "leave_mail_group_jid", v.leave_mail_group_jid);
    Read(in, "need_copy_mail_group_region_id", v.need_copy_mail_group_region_id);
    ReadInt(in, "need_copy_mail_group_type", v.need_copy_mail_group_type);
    ReadInt(in, "need_copy_mail_group_id", v.need_copy_mail_group_id);
}

// The pointer's type decides T, and T picks the Fill overload. The object is filled before it is
// assigned, so a throw part-way leaves out untouched.
template <class T>
void ReadValue(const json& in, const char* name, std::shared_ptr<T>& out) {
    const auto it = in.find(name);
    if (it == in.end() || it->is_null()) return;
    if (!it->is_object()) throw BadMember{};
    auto v = std::make_shared<T>();
    ReadBase(*it, *v);
    Fill(*it, *v);
    out = std::move(v);
}

}  // namespace

// The keys must match those PayloadFromJsonValue looks up. A payload with only a text value still
// has the other five value members, each null.
nlohmann::ordered_json PayloadToJsonValue(const Payload& p) {
    json out = json::object();
    out["payloadTypeInString"] = Text(p.payloadTypeInString);
    out["payloadTypeInEnum"] = static_cast<std::int32_t>(p.payloadTypeInEnum);
    out["meta"] = Text(p.meta);
    out["textPayloadValue"] = Value(p.textPayloadValue);
    out["imagePayloadValue"] = Value(p.imagePayloadValue);
    out["audioPayloadValue"] = Value(p.audioPayloadValue);
    out["videoPayloadValue"] = Value(p.videoPayloadValue);
    out["userDefinedPayloadValue"] = Value(p.userDefinedPayloadValue);
    out["mailAnnouncePayloadValue"] = Value(p.mailAnnouncePayloadValue);
    out["source"] = Text(p.source);
    return out;
}

// Gives compact text on one line. The replace handler puts U+FFFD in place of invalid UTF-8, for
// which dump would otherwise throw.
std::string Payload::ToJson() const {
    return PayloadToJsonValue(*this).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<Payload> Payload::FromJson(std::string_view text) {
    // The false turns parse exceptions off, so malformed text comes back as a discarded value
    // instead.
    const auto in = json::parse(text, nullptr, false);
    if (in.is_discarded()) return std::nullopt;
    return PayloadFromJsonValue(in);
}

std::optional<Payload> PayloadFromJsonValue(const nlohmann::ordered_json& in) {
    if (!in.is_object()) return std::nullopt;
    // Any throw below abandons p with whatever was read so far. Members with other names are
    // ignored.
    Payload p;
    try {
        Read(in, "payloadTypeInString", p.payloadTypeInString);
        ReadEnum(in, p.payloadTypeInEnum);
        Read(in, "meta", p.meta);
        ReadValue(in, "textPayloadValue", p.textPayloadValue);
        ReadValue(in, "imagePayloadValue", p.imagePayloadValue);
        ReadValue(in, "audioPayloadValue", p.audioPayloadValue);
        ReadValue(in, "videoPayloadValue", p.videoPayloadValue);
        ReadValue(in, "userDefinedPayloadValue", p.userDefinedPayloadValue);
        ReadValue(in, "mailAnnouncePayloadValue", p.mailAnnouncePayloadValue);
        Read(in, "source", p.source);
    } catch (const BadMember&) {
        return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    return p;
}

std::string Payload::ToString() const {
    return ToJson();
}

// Needs a value with a non-empty type string, otherwise returns null. The payload shares the value
// object rather than copying it, so later changes to its content show in the payload, while the
// type fields are copied once.
std::shared_ptr<Payload> PayloadHelper::CreatePayload(
    const std::shared_ptr<PayloadValueBase>& value, OptText meta) {
    if (!value || !value->payloadTypeInString || value->payloadTypeInString->empty()) {
        return nullptr;
    }
    auto p = std::make_shared<Payload>();
    p->payloadTypeInString = value->payloadTypeInString;
    p->payloadTypeInEnum = value->payloadTypeInEnum;
    p->meta = std::move(meta);
    // The enum chooses the slot and the cast checks the object's real class: an ImagePayloadVal
    // marked TextType gives a null textPayloadValue, not a mistyped pointer. A type without a case
    // leaves all value slots empty.
    switch (value->payloadTypeInEnum) {
        case PayloadType::TextType:
            p->textPayloadValue = std::dynamic_pointer_cast<TextPayloadVal>(value);
            break;
        case PayloadType::ImageType:
            p->imagePayloadValue = std::dynamic_pointer_cast<ImagePayloadVal>(value);
            break;
        case PayloadType::AudioType:
            p->audioPayloadValue = std::dynamic_pointer_cast<AudioPayloadVal>(value);
            break;
        case PayloadType::VideoType:
            p->videoPayloadValue = std::dynamic_pointer_cast<VideoPayloadVal>(value);
            break;
        case PayloadType::UserdefinedType:
            p->userDefinedPayloadValue = std::dynamic_pointer_cast<UserDefinedPayloadVal>(value);
            break;
        default:
            break;
    }
    return p;
}

std::shared_ptr<TextPayloadVal> PayloadHelper::CreateTextPayloadValue(OptText content,
                                                                      TextMap contentTranslated) {
    auto v = std::make_shared<TextPayloadVal>();
    v->payloadTypeInString = "text";
    v->payloadTypeInEnum = PayloadType::TextType;
    // Content is never none here: a missing one becomes "", so the JSON shows "" and not null.
    v->content = content && !content->empty() ? std::move(content) : OptText(std::string());
    v->contentTranslated = std::move(contentTranslated);
    return v;
}

// Unlike content in the text builder, absent arguments stay none and are written as null. Setting
// both type fields here is what lets CreatePayload accept the value and find its slot.
std::shared_ptr<ImagePayloadVal> PayloadHelper::CreateImagePayloadValue(OptText mediaUrl,
                                                                        OptText title,
                                                                        TextMap titleTranslated) {
    auto v = std::make_shared<ImagePayloadVal>();
    v->payloadTypeInString = "image";
    v->payloadTypeInEnum = PayloadType::ImageType;
    v->mediaUrl = std::move(mediaUrl);
    v->title = std::move(title);
    v->titleTranslated = std::move(titleTranslated);
    return v;
}

std::shared_ptr<AudioPayloadVal> PayloadHelper::CreateAudioPayloadValue(OptText mediaUrl,
                                                                        TextMap mediaUrlTranslated,
                                                                        OptText content,
                                                                        TextMap contentTranslated) {
    auto v = std::make_shared<AudioPayloadVal>();
    v->payloadTypeInString = "audio";
    v->payloadTypeInEnum = PayloadType::AudioType;
    v->mediaUrl = std::move(mediaUrl);
    v->mediaUrlTranslated = std::move(mediaUrlTranslated);
    v->content = std::move(content);
    v->contentTranslated = std::move(contentTranslated);
    return v;
}

std::shared_ptr<VideoPayloadVal> PayloadHelper::CreateVideoPayloadValue(OptText mediaUrl) {
    auto v = std::make_shared<VideoPayloadVal>();
    v->payloadTypeInString = "video";
    v->payloadTypeInEnum = PayloadType::VideoType;
    v->mediaUrl = std::move(mediaUrl);
    return v;
}

// The data is not parsed; if it holds JSON, that is written as one escaped string, not as nested
// members.
std::shared_ptr<UserDefinedPayloadVal> PayloadHelper::CreateUserDefinedPayloadValue(OptText data) {
    auto v = std::make_shared<UserDefinedPayloadVal>();
    v->payloadTypeInString = "userdefined";
    v->payloadTypeInEnum = PayloadType::UserdefinedType;
    v->data = std::move(data);
    return v;
}

}  // namespace Hesk::Chat
