// Message payloads: the value classes, the Payload record that travels as the JSON body of every
// chat message, and PayloadHelper's builders.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "hesk/chat/chat_types.h"

namespace Hesk::Chat {

// Text members may be none (written as JSON null).
using OptText = std::optional<std::string>;
using TextMap = std::optional<std::map<std::string, std::string>>;

struct PayloadValueBase {
    virtual ~PayloadValueBase() = default;
    OptText payloadTypeInString;
    PayloadType payloadTypeInEnum = PayloadType::TextType;
};

struct TextPayloadVal : PayloadValueBase {
    OptText content;
    TextMap contentTranslated;
};
struct ImagePayloadVal : PayloadValueBase {
    OptText mediaUrl;
    OptText title;
    TextMap titleTranslated;
};
struct AudioPayloadVal : PayloadValueBase {
    OptText mediaUrl;
    TextMap mediaUrlTranslated;
    OptText content;
    TextMap contentTranslated;
};
struct VideoPayloadVal : PayloadValueBase {
    OptText mediaUrl;
};
struct UserDefinedPayloadVal : PayloadValueBase {
    OptText data;
};
struct MailAnnouncePayloadValue : PayloadValueBase {
    OptText message_type;
    OptText message_id;
    OptText game_id;
    OptText present_mail_group_jid;
    OptText leave_mail_group_jid;
    OptText need_copy_mail_group_region_id;
    std::int32_t need_copy_mail_group_type = 0;
    std::int64_t need_copy_mail_group_id = 0;
};
struct NotifyClientInformation : PayloadValueBase {
    OptText NotifyType;
    OptText MucRoomId;
};

struct MailAnnounceMessageType {
    static constexpr const char* MESSAGE_TYPE_MAIL_GROUP_MEMBER_ADD = "MailGroupMemberAdd";
    static constexpr const char* MESSAGE_TYPE_MAIL_GROUP_MEMBER_LEAVE = "MailGroupMemberLeave";
    static constexpr const char* MESSAGE_TYPE_MAIL_NEW_MAIL_TO_USER = "NewMailToUser";
    static constexpr const char* MESSAGE_TYPE_MAIL_NEW_MAIL_TO_GROUP = "NewMailToGroup";
};
struct ChatNotifyType {
    static constexpr const char* NOTIFY_TYPE_CHAT_ATTEND_MUC = "attend_muc";
    static constexpr const char* NOTIFY_TYPE_CHAT_LEAVE_MUC = "leave_muc";
};

struct Payload {
    OptText payloadTypeInString;
    PayloadType payloadTypeInEnum = PayloadType::TextType;
    OptText meta;
    std::shared_ptr<TextPayloadVal> textPayloadValue;
    std::shared_ptr<ImagePayloadVal> imagePayloadValue;
    std::shared_ptr<AudioPayloadVal> audioPayloadValue;
    std::shared_ptr<VideoPayloadVal> videoPayloadValue;
    std::shared_ptr<UserDefinedPayloadVal> userDefinedPayloadValue;
    std::shared_ptr<MailAnnouncePayloadValue> mailAnnouncePayloadValue;
    OptText source = std::string("player");

    // The JSON body: all ten members, none as null, enums as numbers.
    std::string ToJson() const;
    // Members matched by name, others ignored, missing ones keep their defaults; none when the
    // text is not a JSON object or a member has the wrong type.
    static std::optional<Payload> FromJson(std::string_view json);
    std::string ToString() const;
};

class PayloadHelper {
public:
    // None when the value is missing or its type text is empty.
    static std::shared_ptr<Payload> CreatePayload(const std::shared_ptr<PayloadValueBase>& value,
                                                  OptText meta);
    static std::shared_ptr<TextPayloadVal> CreateTextPayloadValue(OptText content,
                                                                  TextMap contentTranslated);
    static std::shared_ptr<ImagePayloadVal> CreateImagePayloadValue(OptText mediaUrl, OptText title,
                                                                    TextMap titleTranslated);
    static std::shared_ptr<AudioPayloadVal> CreateAudioPayloadValue(OptText mediaUrl,
                                                                    TextMap mediaUrlTranslated,
                                                                    OptText content,
                                                                    TextMap contentTranslated);
    static std::shared_ptr<VideoPayloadVal> CreateVideoPayloadValue(OptText mediaUrl);
    static std::shared_ptr<UserDefinedPayloadVal> CreateUserDefinedPayloadValue(OptText data);
};

}  // namespace Hesk::Chat
