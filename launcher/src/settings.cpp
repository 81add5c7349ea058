// Launcher settings: defaults, JSON overrides and the copy in force.
#include "launcher/settings.h"

#include <optional>

#include <engine/text_assets.h>
#include <nlohmann/json.hpp>

#include "launcher/d.h"
#include "launcher/errors.h"

namespace Morv {
namespace {

// Keeps one copy of the launcher settings in force and builds settings from JSON laid over the
// defaults. Current fills the empty slot on first use from a text asset and falls back to the
// defaults when the asset is absent or rejected. Set puts a given copy in the slot, and Reset
// empties it so that the next Current loads again. In the JSON, an absent member keeps its
// default, while one of the wrong type raises FormatError.
std::optional<LauncherSettings>& Slot() {
    static std::optional<LauncherSettings> settings;
    return settings;
}

// The target is written only when the member is a string. An explicit null is not treated as
// absent: it throws.
void ReadString(const nlohmann::json& object, const char* name, std::string& target) {
    auto found = object.find(name);
    if (found == object.end()) return;
    if (!found->is_string())
        throw FormatError(std::string("launcher setting \"") + name + "\" must be a string");
    target = found->get<std::string>();
}

// Overrides are applied member by member, so an object holding just "entranceUrl" leaves the other
// two as they were.
void ReadEnvironment(const nlohmann::json& object, const char* name, EnvironmentSettings& env) {
    auto found = object.find(name);
    if (found == object.end()) return;
    if (!found->is_object())
        throw FormatError(std::string("launcher setting \"") + name + "\" must be an object");
    ReadString(*found, "entranceUrl", env.entranceUrl);
    ReadString(*found, "clientKey", env.clientKey);
    ReadString(*found, "paySarnUrl", env.paySarnUrl);
}

}  // namespace

std::map<std::int32_t, std::string> LauncherSettings::DefaultGateAddresses() {
    std::map<std::int32_t, std::string> gates;
    for (int i = 0; i <= 15; ++i) gates[i] = "127.0.0.1:" + std::to_string(9000 + i);
    for (int i : {101, 103, 104, 105}) gates[i] = "ws://127.0.0.1:" + std::to_string(9000 + i);
    return gates;
}

LauncherSettings LauncherSettings::FromJson(std::string_view json) {
    nlohmann::json root = nlohmann::json::parse(json, nullptr, false);
    if (root.is_discarded() || !root.is_object())
        throw FormatError("launcher settings must be a JSON object");
    LauncherSettings settings;
    ReadString(root, "gameID", settings.gameID);
    ReadString(root, "bundleID", settings.bundleID);
    ReadString(root, "sarnUrl", settings.sarnUrl);
    ReadEnvironment(root, "beta", settings.beta);
    ReadEnvironment(root, "dev", settings.dev);
    ReadEnvironment(root, "gold", settings.gold);
    ReadString(root, "storeHost", settings.storeHost);
    ReadString(root, "storePackageId", settings.storePackageId);
    ReadString(root, "publisherPagesHost", settings.publisherPagesHost);
    if (auto gates = root.find("gateAddresses"); gates != root.end()) {
        if (!gates->is_object())
            throw FormatError("launcher setting \"gateAddresses\" must be an object");
        for (const auto& [key, value] : gates->items()) {
            if (!value.is_string())
                throw FormatError("launcher setting \"gateAddresses\" values must be strings");
            try {
                // stoi stops at the first character it cannot use, so the count shows whether the
                // whole key was a number. "12a" gives 12 with 2 of 3 characters used and is
                // rejected.
                std::size_t used = 0;
                int number = std::stoi(key, &used);
                if (used != key.size()) throw std::invalid_argument(key);
                // Replaces or adds one gate; gates that the JSON does not name stay as they are.
                settings.gateAddresses[number] = value.get<std::string>();
            } catch (const std::logic_error&) {
                // Both stoi exceptions, for no digits and for a number out of range, derive from
                // logic_error, so they end here together with the check above.
                throw FormatError("launcher setting \"gateAddresses\" keys must be numbers");
            }
        }
    }
    return settings;
}

const LauncherSettings& LauncherConfig::Current() {
    auto& slot = Slot();
    if (!slot) {
        LauncherSettings settings;
        if (auto asset = engine::TextAssets::Load("launcher_settings")) {
            try {
                // The assignment happens only when the whole text was accepted, so one bad member
                // discards all overrides and never leaves them half applied.
                settings = LauncherSettings::FromJson(asset->text);
            } catch (const FormatError& e) {
                D::Error(std::string("launcher_settings ignored: ") + e.what());
            }
        }
        slot = std::move(settings);
    }
    // The reference points into the slot: a later Set changes what it shows, and Reset ends its
    // life.
    return *slot;
}

// Once this has run, Current returns these settings without loading the asset, until Reset.
void LauncherConfig::Set(LauncherSettings settings) {
    Slot() = std::move(settings);
}

void LauncherConfig::Reset() {
    Slot().reset();
}

}  // namespace Morv
