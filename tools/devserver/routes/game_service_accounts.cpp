// Account service "auth2": authorisation of platform identities (anonymous accounts with stored
// password hashes, provider identities by user id), token refresh, linked-account list, real-name
// certification and identity linking.
#include <openssl/crypto.h>

#include <algorithm>
#include <array>
#include <ctime>

#include "game_service_http.h"

namespace devserver::gameservice {
namespace {

// Sign-in routes check the client id and the form of the user themselves, then meet in Authorize,
// which locks the shared State, lets SignIn find or create the account and answers with a new
// token. The remaining routes are wrapped in WithToken and get the state and the token as
// arguments; they act for the token's account, and an account_id in the request is only compared
// with it. An account can have several identities, each a platform and user pair, and LinkAccount
// adds or moves them. Sign-in refusals travel back as ready JSON bodies.
constexpr std::array<std::string_view, 13> kPlatforms = {
    "facebook", "apple",     "googleplusv3",  "huaweihms",  "openweixin", "anonymous",    "u8",
    "drell",    "weixin_h5", "weixin_ostrel", "tovr_drell", "unknown",    "douyin_ostrel"};
// Platforms that must use /authorize_third. Each also has to be in kPlatforms, because the
// known-platform check runs first.
constexpr std::array<std::string_view, 3> kThirdChannel = {"weixin_h5", "weixin_ostrel",
                                                           "tovr_drell"};

bool Contains(auto const& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

bool KnownPlatform(std::string_view name) {
    if (Contains(kPlatforms, name)) return true;
    // An all-digit name such as "10021" is accepted as well. The empty test is needed because
    // all_of is true for an empty string.
    return !name.empty() &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

ordered_json AntiJson(const AntiAddiction& anti) {
    ordered_json out = ordered_json::object();
    out["status"] = anti.status;
    out["is_adult"] = anti.is_adult;
    out["play_left_seconds"] = anti.play_left_seconds;
    out["play_end_at"] = anti.play_end_at;
    out["fail_count"] = anti.fail_count;
    out["is_holiday"] = anti.is_holiday;
    out["status_latest"] = anti.status_latest;
    return out;
}

// The usual two error members plus the kind and end of the ban.
ordered_json BanReply(std::string_view code, std::string_view message, const Ban& ban) {
    ordered_json body = ordered_json::object();
    body["error_code"] = std::string(code);
    body["error_msg"] = std::string(message);
    body["forbid_type"] = ban.forbid_type;
    body["forbid_until"] = ban.forbid_until;
    return body;
}

bool BanActive(const Ban& ban, std::int64_t now) {
    // Type "1" holds whatever the end time says. Other bans end at forbid_until itself: with 1000,
    // the ban is active at 999 and over at 1000.
    return ban.forbid_type == "1" || ban.forbid_until > now;
}

// Either refusal is set and account_id is 0, or refusal is empty and account_id names an existing
// account. Check refusal first.
struct Outcome {
    std::optional<ordered_json> refusal;
    std::int64_t account_id = 0;
};

Outcome Refuse(std::string_view code, std::string_view message) {
    ordered_json body = ordered_json::object();
    body["error_code"] = std::string(code);
    body["error_msg"] = std::string(message);
    return {body, 0};
}

bool PasswordMatches(const Identity& identity, const std::string& password) {
    const std::string hash = HashPassword(password, identity.salt);
    // The sizes must be compared first, since CRYPTO_memcmp reads the same number of bytes from
    // both sides. It takes the same time wherever the bytes differ.
    return hash.size() == identity.password_hash.size() &&
           CRYPTO_memcmp(hash.data(), identity.password_hash.data(), hash.size()) == 0;
}

// Finds or creates the account of an identity; anonymous identities are checked against their
// stored password. Caller holds the lock.
Outcome SignIn(State& state, const std::string& platform, const std::string& user,
               const std::string& password, const Call& call) {
    if (user.empty()) return Refuse("1001", "missing parameter: user");
    // Required on every platform, although only anonymous identities have a stored hash to compare
    // it with.
    if (password.empty()) return Refuse("1001", "missing parameter: password");
    // Runs before the identity lookup, so a banned device can't create an account. Either id is
    // enough for a refusal; ids that were not sent are skipped.
    for (const auto& device : {call.Get("device_id"), call.Get("udid")}) {
        if (device.empty()) continue;
        if (auto it = state.device_bans.find(device);
            it != state.device_bans.end() && BanActive(it->second, state.Now())) {
            return {BanReply("9006", "device banned", it->second), 0};
        }
    }
    Identity* identity = state.FindIdentity(platform, user);
    // The first sign-in doubles as registration: for an anonymous user, the password sent now
    // becomes the one checked from then on.
    if (identity == nullptr) {
        Account& account =
            state.CreateAccount(platform == "anonymous" ? user : platform + "_" + user);
        Identity created;
        created.platform = platform;
        created.user = user;
        created.account_id = account.id;
        created.created = state.Now();
        if (platform == "anonymous") {
            created.salt = RandomHex(16);
            created.password_hash = HashPassword(password, created.salt);
        }
        state.identities.push_back(created);
        // Points at the stored copy, not the local one, so that the last_login written below stays
        // in the state.
        identity = &state.identities.back();
    } else if (platform == "anonymous" && !PasswordMatches(*identity, password)) {
        return Refuse("1003", "wrong account or password");
    }
    // Goes by the identity's account_id and not by name, because LinkAccount may have moved the
    // identity to another account.
    Account& account = state.accounts.at(identity->account_id);
    // Checked after the password, so a wrong password on a banned anonymous account is answered
    // with 1003, not with the ban.
    if (account.ban && BanActive(*account.ban, state.Now())) {
        return {BanReply("9011", "account banned", *account.ban), 0};
    }
    // Reached only by a successful sign-in; refused attempts leave both times alone.
    identity->last_login = account.last_login = state.Now();
    return {std::nullopt, account.id};
}

// Sends two different tokens: the jwt is issued anew for each reply, while access_token is the
// value kept in the account, which RefreshToken compares later.
ordered_json TokenReply(State& state, const Account& account,
                        const std::vector<std::string>& scopes, const std::string& platform) {
    std::int64_t expire_at = 0;
    const std::string jwt =
        state.IssueToken(TokenKind::Account, account.id, "", scopes, &expire_at);
    ordered_json body = ordered_json::object();
    body["access_token"] = account.access_token;
    body["jwt"] = jwt;
    body["account_id"] = account.id;
    body["account_id_str"] = std::to_string(account.id);
    body["account_name"] = account.name;
    body["allowed_scopes"] = scopes;
    body["expire_at"] = expire_at;
    body["ext_info"] = "";
    body["is_cn_player"] = account.is_cn_player;
    body["session_id"] = RandomHex(8);
    body["user_type"] = platform;
    body["anti_addiction_info"] = AntiJson(account.anti);
    return body;
}

std::vector<std::string> Scopes(const Call& call) {
    auto scopes = SplitList(call.Get("scope"), ',');
    // A sign-in that names no scope gets "auth".
    if (scopes.empty()) scopes = {"auth"};
    return scopes;
}

void Authorize(const Call& call, httplib::Response& res, const std::string& platform,
               const std::string& user) {
    State& state = TheState();
    // Held from the lookup to the reply, so the account can't change between SignIn and
    // TokenReply.
    std::lock_guard lock(state.mutex);
    const Outcome outcome = SignIn(state, platform, user, call.Get("password"), call);
    if (outcome.refusal) return Reply(res, *outcome.refusal);
    Reply(res, TokenReply(state, state.accounts.at(outcome.account_id), Scopes(call), platform));
}

// "platform:user" -> (platform, user); empty platform when malformed.
std::pair<std::string, std::string> SplitUser(const std::string& text) {
    // Only the first colon splits: "u8:a:b" gives user "a:b". "u8:" gives an empty user, which the
    // callers' later checks refuse.
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return {"", ""};
    return {text.substr(0, colon), text.substr(colon + 1)};
}

// Serves both /authorize and /authorize_third; third says which of the two was called.
void PlatformAuthorize(const httplib::Request& req, httplib::Response& res, bool third) {
    Call call(req);
    if (!RequireClientId(call, res)) return;
    const auto [platform, user] = SplitUser(call.Get("user"));
    if (!KnownPlatform(platform)) {
        return BusinessError(res, "1002", "user must be PLATFORM:USER with a known platform");
    }
    // Works in both directions, so each known platform is accepted on exactly one of the two
    // routes.
    if (Contains(kThirdChannel, platform) != third) {
        return BusinessError(res, "1002",
                             third ? "platform is not a third channel; use /authorize"
                                   : "third-channel platform; use /authorize_third");
    }
    const auto channel = call.Find("channel");
    // The channel may be left out, but if sent it must fit the platform: "wx" for weixin_h5,
    // "ostrel" for weixin_ostrel, and empty for the others.
    const std::string wanted = platform == "weixin_h5"       ? "wx"
                               : platform == "weixin_ostrel" ? "ostrel"
                                                             : "";
    if (channel && *channel != wanted) return BusinessError(res, "1002", "unexpected channel");
    Authorize(call, res, platform, user);
}

void AuthorizePlatform(const httplib::Request& req, httplib::Response& res) {
    PlatformAuthorize(req, res, false);
}

void AuthorizeThirdChannel(const httplib::Request& req, httplib::Response& res) {
    PlatformAuthorize(req, res, true);
}

// 18-character resident id: 17 digits, a check character, and a real birth date.
bool ValidIdNumber(const std::string& id, int& year, int& month, int& day) {
    // Comes first because the indexes and substr calls below rely on 18 characters.
    if (id.size() != 18) return false;
    static constexpr int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    static constexpr char kCheck[] = "10X98765432";
    int sum = 0;
    for (int i = 0; i < 17; ++i) {
        if (id[i] < '0' || id[i] > '9') return false;
        sum += (id[i] - '0') * kWeights[i];
    }
    // A lower-case x is accepted as the check character.
    const char check = id[17] == 'x' ? 'X' : id[17];
    // The remainder of the weighted sum picks the expected character: a sum of 167 leaves 2, which
    // is 'X'; a remainder of 0 is '1'.
    if (check != kCheck[sum % 11]) return false;
    // The loop has shown these to be digits, so stoi can't throw. Characters 6 to 13, counted from
    // 0, are the date: "19900307" is 7 March 1990.
    year = std::stoi(id.substr(6, 4));
    month = std::stoi(id.substr(10, 2));
    day = std::stoi(id.substr(12, 2));
    return year >= 1900 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Counts whole years on the UTC date of now, which the caller takes from the state's clock and not
// from the system.
bool Adult(std::int64_t now, int year, int month, int day) {
    const std::time_t t = static_cast<std::time_t>(now);
    std::tm tm{};
    gmtime_r(&t, &tm);
    int age = tm.tm_year + 1900 - year;
    // Takes a year off until the birthday is reached: born 20 May 2006, the age is 17 on 19 May
    // 2024 and 18 the day after. tm_mon counts from 0, hence the + 1.
    if (tm.tm_mon + 1 < month || (tm.tm_mon + 1 == month && tm.tm_mday < day)) --age;
    return age >= 18;
}

void AuthorizeAnonymous(const httplib::Request& req, httplib::Response& res) {
    Call call(req);
    if (!RequireClientId(call, res)) return;
    if (call.Get("client_key").empty()) {
        return BusinessError(res, "1001", "missing parameter: client_key");
    }
    // The user is a bare name here and is not split at a colon. Both anonymous routes look up the
    // same identities, so an account made through one can sign in through the other.
    Authorize(call, res, "anonymous", call.Get("user"));
}

void AuthorizeAnonymousUser(const httplib::Request& req, httplib::Response& res) {
    Call call(req);
    if (!RequireClientId(call, res)) return;
    const auto [platform, user] = SplitUser(call.Get("user"));
    // Also catches a missing or malformed user, for which SplitUser gives an empty platform.
    if (platform != "anonymous") {
        return BusinessError(res, "1002", "user must be anonymous:NAME");
    }
    Authorize(call, res, platform, user);
}

void RefreshToken(const Call& call, httplib::Response& res, State& state, const Token& token) {
    const Account& account = state.accounts.at(token.account_id);
    const auto access = call.Get("access_token");
    // The access token is optional, but one that differs from the account's is answered with 401
    // and not with a business error.
    if (!access.empty() && access != account.access_token) return Unauthorized(res);
    auto scopes = SplitList(call.Get("scopes"), ',');
    // The parameter is "scopes" here and "scope" at sign-in; without it the new token keeps the
    // scopes of the old one.
    if (scopes.empty()) scopes = token.scopes;
    std::int64_t expire_at = 0;
    const std::string jwt =
        state.IssueToken(TokenKind::Account, account.id, "", scopes, &expire_at);
    ordered_json body = ordered_json::object();
    body["jwt"] = jwt;
    body["expire_at"] = expire_at;
    body["account_id_str"] = std::to_string(account.id);
    body["allowed_scopes"] = scopes;
    Reply(res, body);
}

void FindAccounts(const Call& call, httplib::Response& res, State& state, const Token& token) {
    const auto id = call.Get("account_id");
    if (id.empty()) return BusinessError(res, "1001", "missing parameter: account_id");
    // Compared as text, so "007" does not match account 7.
    if (id != std::to_string(token.account_id)) {
        return BusinessError(res, "4003", "account_id does not belong to the token");
    }
    ordered_json accounts = ordered_json::array();
    for (const auto& identity : state.identities) {
        // Lists every identity on the account, including those that LinkAccount added.
        if (identity.account_id != token.account_id) continue;
        ordered_json entry = ordered_json::object();
        entry["user_type"] = identity.platform;
        entry["user_name"] = identity.user;
        entry["last_login"] = IsoTime(identity.last_login);
        entry["create_time"] = IsoTime(identity.created);
        accounts.push_back(std::move(entry));
    }
    ordered_json body = ordered_json::object();
    body["accounts"] = std::move(accounts);
    Reply(res, body);
}

void CertifyRealName(const Call& call, httplib::Response& res, State& state, const Token& token) {
    Account& account = state.accounts.at(token.account_id);
    const auto id = call.Get("account_id");
    // Optional here, unlike in FindAccounts, but it must match when sent.
    if (!id.empty() && id != std::to_string(account.id)) {
        return BusinessError(res, "4003", "account_id does not belong to the token");
    }
    const auto name = call.Get("id_name");
    const auto number = call.Get("id_num");
    if (name.empty()) return BusinessError(res, "1001", "missing parameter: id_name");
    if (number.empty()) return BusinessError(res, "1001", "missing parameter: id_num");
    int year = 0, month = 0, day = 0;
    AntiAddiction& anti = account.anti;
    // A number that fails the check is no business error: the reply has the same shape, with
    // status 2 and a higher fail_count.
    if (ValidIdNumber(number, year, month, day)) {
        const std::int64_t now = state.Now();
        anti.status = anti.status_latest = 0;
        anti.is_adult = Adult(now, year, month, day);
        // A minor gets an hour from now: at 5000, play_left_seconds is 3600 and play_end_at is
        // 8600. For adults both are 0.
        anti.play_left_seconds = anti.is_adult ? 0 : 3600;
        anti.play_end_at = anti.is_adult ? 0 : now + 3600;
    } else {
        // Failures add up over calls, and a later success doesn't reset the count. The play time
        // fields keep their earlier values.
        ++anti.fail_count;
        anti.status = anti.status_latest = 2;
        anti.is_adult = false;
    }
    Reply(res, AntiJson(anti));
}

// Three cases: an unknown identity is created on the token's account, one on another account is
// moved if the checks allow it, and one already on this account succeeds without a change.
void LinkAccount(const Call& call, httplib::Response& res, State& state, const Token& token) {
    if (call.Get("for_user") != "me") return BusinessError(res, "1002", "for_user must be me");
    const auto [platform, user] = SplitUser(call.Get("user"));
    if (!KnownPlatform(platform) || user.empty()) {
        return BusinessError(res, "1002", "user must be PLATFORM:USER with a known platform");
    }
    const auto password = call.Get("password");
    if (password.empty()) return BusinessError(res, "1001", "missing parameter: password");
    Identity* identity = state.FindIdentity(platform, user);
    if (identity != nullptr && identity->account_id != token.account_id) {
        // Only a move compares the password; an identity already on this account skips the check.
        if (platform == "anonymous" && !PasswordMatches(*identity, password)) {
            return BusinessError(res, "1003", "wrong account or password");
        }
        // Looks at the whole account that the identity would leave, because characters belong to
        // accounts and would stay behind.
        if (!state.CharactersOf(identity->account_id).empty()) {
            return BusinessError(res, "4009", "the identity already has characters");
        }
        // Only the owner changes. The stored salt and hash stay, so the same login now leads to
        // the token's account, and the old account remains without this identity.
        identity->account_id = token.account_id;
    } else if (identity == nullptr) {
        Identity created;
        created.platform = platform;
        created.user = user;
        created.account_id = token.account_id;
        // Linking counts as the first login, so FindAccounts has a time to show.
        created.created = created.last_login = state.Now();
        if (platform == "anonymous") {
            created.salt = RandomHex(16);
            created.password_hash = HashPassword(password, created.salt);
        }
        state.identities.push_back(created);
    }
    ordered_json body = ordered_json::object();
    body["success"] = true;
    body["account_id_str"] = std::to_string(token.account_id);
    body["user"] = platform + ":" + user;
    Reply(res, body);
}

}  // namespace

void InstallAccounts(Router& router) {
    const std::string base = ServicePath("auth2");

    router.Post(base + "/authorize_anonymous", AuthorizeAnonymous);

    router.Post(base + "/authorize/anonymous", AuthorizeAnonymousUser);

    router.Post(base + "/authorize", AuthorizePlatform);
    router.Post(base + "/authorize_third", AuthorizeThirdChannel);

    // WithToken adapts handlers that also take the state and token to the router's form. Those
    // handlers take no lock of their own.
    router.Get(base + "/refresh/token", WithToken(TokenKind::Account, RefreshToken));

    router.Get(base + "/account/find", WithToken(TokenKind::Account, FindAccounts));

    router.Post(base + "/account/idcard/authentication",
                WithToken(TokenKind::Account, CertifyRealName));

    router.Post(base + "/account_link", WithToken(TokenKind::Account, LinkAccount));
}

}  // namespace devserver::gameservice
