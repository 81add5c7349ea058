// The persistent device id: its forms, its ingredients in the preferences store and the
// optional mirror on external storage. Ids only ever reach logs and traces masked.
#include "foundation/qarn_open_udid.h"

#include <openssl/rand.h>

#include <random>

#include <engine/application.h>
#include <engine/log.h>
#include <engine/preferences.h>

#include "foundation/engine_device.h"
#include "foundation/foundation.h"
#include "foundation/foundation_logger.h"
#include "foundation/game_file_util_android.h"

namespace Hesk {

namespace {

using engine::Preferences;

// The path begins with a slash because GetWritePath appends it to the storage root as it stands.
// It holds no application name, so applications using it find the same file.
const std::string kSharedIdFile = "/QUORVEL-QARN-STORAGE/QUORVEL-QARN-NEWUDIDs";
const std::string kAndroidIdMissing =
    "|anroidID is "
    "nil---error---|没有获取到，这种情况，平台提供的SDK做了处理，不会出现，出现则为bug";

std::string PerApplicationIdFile() {
    return "/QUORVEL-QARN-STORAGE/" + engine::Application::Identifier() + "/QUORVEL-QARN-NEWUDIDs";
}

std::string GetUDidPath() {
    std::string path;
    // An existing shared file wins, otherwise the path is that of this application. If the storage
    // root is unknown the path ends up empty, which WriteFile and ReadFile both ignore.
    if (!GameFileUtilAndroid::FileExist(kSharedIdFile, path)) {
        path = GameFileUtilAndroid::GetWritePath(PerApplicationIdFile());
    }
    FoundationLogger::Log("GetUDidPath is " + path);
    return path;
}

void SaveUDID(const std::string& id) {
    const std::string trace = "SaveUDID externnal is" + QarnOpenUDID::Mask(id);
    FoundationLogger::Log(trace);
    const std::string path = GetUDidPath();
    if (GameFileUtilAndroid::mCanWriteStorage) {
        GameFileUtilAndroid::WriteFile(path, id);
        FoundationLogger::Log(trace);
    }
    // The preferences get the id whether or not external storage is writable, since ReadUDID looks
    // there first.
    Preferences::SetString(QarnOpenUDID::ZEPH_UDID, id);
    Preferences::Save();
}

std::string ReadUDID() {
    std::string id = Preferences::GetString(QarnOpenUDID::ZEPH_UDID, "");
    FoundationLogger::Log("ReadUDID internnal is" + QarnOpenUDID::Mask(id));
    // The external copy is consulted only when the preferences hold no id, so it can bring the id
    // back after they were cleared.
    if (id.empty()) {
        const std::string path = GetUDidPath();
        if (GameFileUtilAndroid::mCanWriteStorage) {
            id = GameFileUtilAndroid::ReadFile(path);
            FoundationLogger::Log("ReadUDID externnal is " + QarnOpenUDID::Mask(id) + " ,path is " +
                                  path);
        }
    }
    // WriteFile ends the file with a line break, which would otherwise become part of the id.
    std::erase_if(id, [](char c) { return c == '\n' || c == '\r'; });
    // Saving again brings both places into step, whichever one supplied the id.
    if (!id.empty()) SaveUDID(id);
    return id;
}

std::string BoolText(bool value) {
    return value ? "True" : "False";
}

void RequestPlayerAdid() {
    if (!Preferences::GetString(QarnOpenUDID::KEY_ADID, "").empty()) return;
    if (!Foundation::IsPlayServicesAvailable()) GameFileUtilAndroid::RequestExternal();
    // Nothing waits for the answer, so a GetUDID call made before it arrives still sees an empty
    // KEY_ADID.
    AdvertisingIdentifier::RequestAdvertisingIdentifierAsync(
        [](const std::string& advertisingId, bool trackingEnabled, const std::string& error) {
            FoundationLogger::Log("advertisingId = " + QarnOpenUDID::Mask(advertisingId) +
                                  ", trackingEnabled = " + BoolText(trackingEnabled) +
                                  ", error = " + error);
            if (error.empty()) {
                Preferences::SetString(QarnOpenUDID::KEY_ADID, advertisingId);
            } else {
                GameFileUtilAndroid::RequestExternal();
            }
        });
}

void RequestGoogleAid() {
    if (!Preferences::GetString(QarnOpenUDID::KEY_GAID, "").empty()) return;
    // If another request is waiting this one is refused, and if it cannot start an empty id is
    // stored. Either way the key stays empty and the next Init asks again.
    Foundation::RequestGoogleAdvertisingID([](const std::string& advertisingId) {
        Preferences::SetString(QarnOpenUDID::KEY_GAID, advertisingId);
    });
}

}  // namespace

std::string QarnOpenUDID::Mask(const std::string& id) {
    if (id.empty()) return "";
    // Shows at most four characters and never more than half: "abcdefgh12" becomes "abcd****" and
    // "abc" becomes "a****". An empty id stays empty, so logs still show that it was absent.
    return id.substr(0, std::min<std::size_t>(4, id.size() / 2)) + "****";
}

std::string QarnOpenUDID::NewGuid() {
    unsigned char bytes[16];
    // OpenSSL returns 1 on success. Otherwise the system's random device fills the bytes, so an id
    // is still produced.
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        std::random_device device;
        for (auto& b : bytes) b = static_cast<unsigned char>(device());
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static const char* kHex = "0123456789abcdef";
    std::string out;
    // Sixteen bytes give 32 lower-case digits, written without the usual dashes.
    out.reserve(32);
    for (unsigned char b : bytes) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0xF]);
    }
    return out;
}

void QarnOpenUDID::Init(bool /*judgetADID*/, bool useAndroidID) {
    mUseAndroidID = useAndroidID;
    RequestPlayerAdid();
    RequestGoogleAid();
    // Each ingredient is fetched only while its key is empty, so calling Init again keeps the
    // values already stored.
    if (Preferences::GetString(KEY_ANDROID_ID, "").empty()) {
        const auto ids = Foundation::OpenUUIDs();
        if (!ids.empty()) {
            Preferences::SetString(KEY_ANDROID_ID, ids.front());
        } else {
            engine::Log::Error(kAndroidIdMissing);
        }
    }
    if (Preferences::GetString(KEY_GUID, "").empty()) Preferences::SetString(KEY_GUID, NewGuid());
    engine::Log::Error("VarifyGUID--------------" + Mask(Preferences::GetString(KEY_GUID, "")));
}

std::string QarnOpenUDID::GetADID() {
    return Preferences::GetString(KEY_ADID, "");
}

std::string QarnOpenUDID::GetAndroidID() {
    std::string id = Preferences::GetString(KEY_ANDROID_ID, "");
    // The key is filled on demand, so this works without an earlier Init. GetGUID does the same
    // with a new random value.
    if (id.empty()) {
        const auto ids = Foundation::OpenUUIDs();
        if (!ids.empty()) {
            id = ids.front();
            Preferences::SetString(KEY_ANDROID_ID, id);
        }
    }
    return id;
}

std::string QarnOpenUDID::GetGUID() {
    std::string id = Preferences::GetString(KEY_GUID, "");
    if (id.empty()) {
        id = NewGuid();
        Preferences::SetString(KEY_GUID, id);
    }
    return id;
}

std::string QarnOpenUDID::GetUDID() {
    const std::string adid = GetADID();
    // A saved id is returned unchanged in both modes. The ingredients matter only while none has
    // been saved.
    std::string udid = ReadUDID();
    if (mUseAndroidID) {
        if (udid.empty()) {
            // With Android id A, GUID G and advertising id P this gives "A$G" when P is missing
            // and "A@P" otherwise.
            udid = adid.empty() ? GetAndroidID() + "$" + GetGUID() : GetAndroidID() + "@" + adid;
            FoundationLogger::Log("Get Old UUID internnal is {udid}");
        }
    } else {
        FoundationLogger::Log("Read New UUID is " + Mask(udid));
        if (udid.empty()) {
            const std::string androidId = GetAndroidID();
            // In this mode the advertising id stands alone, so the same ingredients give "P", or
            // "A$G" when P is missing.
            udid = adid.empty() ? androidId + "$" + GetGUID() : adid;
        }
    }
    FoundationLogger::Log("save New UUID is {udid}");
    // Saving fixes the choice: an advertising id that arrives later does not change what the next
    // call returns.
    SaveUDID(udid);
    FoundationLogger::Log("PlatformInfo.GetUDID UDID = " + Mask(udid));
    return udid;
}

}  // namespace Hesk
