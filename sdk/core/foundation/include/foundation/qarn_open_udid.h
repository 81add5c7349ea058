// The persistent device id and its ingredients, kept in the engine's preferences store.
#pragma once

#include <string>

namespace Hesk {

class QarnOpenUDID {
public:
    // Preference keys; every value is a text.
    static inline const std::string KEY_ANDROID_ID = "player_android_id";
    static inline const std::string KEY_GUID = "player_guid";
    static inline const std::string KEY_ADID = "player_adid";
    static inline const std::string KEY_GAID = "google_aid";
    static inline const std::string ZEPH_UDID = "zeph_udid_new";

    // Which form a new device id takes: Android id + "@" + advertising id when true.
    static inline bool mUseAndroidID = true;

    // Asks for the missing advertising ids and stores the Android id and the random id.
    // judgetADID has no effect. Java bridge errors reach the caller.
    static void Init(bool judgetADID, bool useAndroidID);
    // The device id: the stored one, or a new one built and stored now.
    static std::string GetUDID();
    static std::string GetADID();
    static std::string GetAndroidID();
    static std::string GetGUID();

    // A fresh random id: 32 lower-case hexadecimal digits.
    static std::string NewGuid();
    // Form of an id for logs and traces: its first four characters, then "****".
    static std::string Mask(const std::string& id);
};

}  // namespace Hesk
