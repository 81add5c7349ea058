// In-memory state of the game-service backend: accounts and their login identities, account and
// character tokens with expiry, characters, orders, stored files, push registrations, bans and
// the backend's settings. One lock guards all of it.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace devserver::gameservice {

using ordered_json = nlohmann::ordered_json;

struct AntiAddiction {
    int status = -1;
    bool is_adult = false;
    std::int64_t play_left_seconds = 0;
    std::int64_t play_end_at = 0;
    int fail_count = 0;
    int is_holiday = 0;
    int status_latest = -1;
};

struct Ban {
    std::string forbid_type;  // "0" timed, "1" permanent
    std::int64_t forbid_until = 0;
};

struct Account {
    std::int64_t id = 0;
    std::string name;
    std::string access_token;  // long-lived credential returned beside the jwt
    std::int64_t created = 0;
    std::int64_t last_login = 0;
    bool is_cn_player = false;
    AntiAddiction anti;
    std::optional<Ban> ban;
};

// A platform identity ("anonymous", "facebook", ...) with its user id, linked to one account.
struct Identity {
    std::string platform;
    std::string user;
    std::int64_t account_id = 0;
    std::string salt;           // anonymous identities only
    std::string password_hash;  // PBKDF2 of the anonymous password
    std::int64_t created = 0;
    std::int64_t last_login = 0;
};

enum class TokenKind { Account, Character };

struct Token {
    TokenKind kind = TokenKind::Account;
    std::int64_t account_id = 0;
    std::string character_id;
    std::string game_id;  // from the client id of the request that issued a character token
    std::int64_t expire_at = 0;
    std::vector<std::string> scopes;
};

struct Character {
    std::string id;
    std::int64_t account_id = 0;
    std::string server_id;
    std::string name;
    std::int64_t created = 0;
};

struct Order {
    std::string order_no;
    std::int64_t account_id = 0;
    std::string character_id;
    std::string server_id;
    std::string provider;
    std::string pay_token;
    std::string product_id;
    std::string cp_product;
    std::string quantity;
    std::string ext_info;
    std::string status;  // "unpaid", "paid", "cancelled"
    std::string cancel_reason;
    std::int64_t created = 0;
};

struct StoredFile {
    std::string id;
    std::string name;
    std::string mime;
    std::string bytes;
    bool permanent = false;
    std::int64_t account_id = 0;  // 0 for the token-less picture upload
};

struct PushRegistration {
    std::int64_t account_id = 0;
    std::string character_id;
    ordered_json fields;
};

// Where the directory points clients: by default the scheme https and the host and port the
// request came to.
struct PublicAddress {
    std::string schema;
    std::string host;
    std::string port;
};

struct State {
    std::mutex mutex;

    std::int64_t clock_offset = 0;  // seconds added to the wall clock
    std::int64_t account_token_seconds = 7200;
    std::int64_t character_token_seconds = 7200;
    std::optional<PublicAddress> public_address;
    std::optional<ordered_json> chat_entry;  // the chat server's directory entry, when set

    std::int64_t next_account_id = 10000001;
    std::int64_t next_order = 1;
    std::int64_t next_file = 1;
    std::map<std::int64_t, Account> accounts;
    std::vector<Identity> identities;
    std::map<std::string, Token> tokens;  // by token text
    std::map<std::string, Character> characters;
    std::vector<Order> orders;
    std::map<std::string, StoredFile> files;
    std::size_t stored_bytes = 0;
    std::map<std::string, Ban> device_bans;  // by device id or udid
    std::vector<PushRegistration> push_registrations;
    std::vector<ordered_json> order_exceptions;
    std::vector<ordered_json> build_reports;
    int verify_busy_remaining = 0;  // receipt verifications still to answer "5004"

    // Wall-clock seconds since 1970 plus the offset. Callers hold the lock.
    std::int64_t Now() const;
    void Reset();

    Identity* FindIdentity(const std::string& platform, const std::string& user);
    Account& CreateAccount(const std::string& name);
    // A fresh random token of the kind, valid for the configured lifetime.
    std::string IssueToken(TokenKind kind, std::int64_t account_id, const std::string& character_id,
                           const std::vector<std::string>& scopes, std::int64_t* expire_at);
    // The token when it is known, of the kind and not expired.
    const Token* ValidToken(const std::string& text, TokenKind kind) const;
    std::vector<const Character*> CharactersOf(std::int64_t account_id) const;
};

State& TheState();

// Random hex text of the given number of bytes.
std::string RandomHex(std::size_t bytes);
// PBKDF2-HMAC-SHA256 of the password with the salt, as hex.
std::string HashPassword(const std::string& password, const std::string& salt);
// "2024-05-01T12:00:00Z".
std::string IsoTime(std::int64_t seconds);

}  // namespace devserver::gameservice
