// Game-service backend state: clock, accounts, identities, tokens and helpers.
#include "game_service_state.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <stdexcept>

namespace devserver::gameservice {

// Holds the backend's single State, created on first use, with the operations that issue and check
// tokens, create accounts and derive random or hashed text. The State methods take no lock
// themselves, so a caller holds State::mutex around them and for as long as it uses a returned
// pointer or reference. Expiry and creation times come from Now, so changing clock_offset moves
// token lifetimes along with new timestamps.
State& TheState() {
    static State state;
    return state;
}

std::int64_t State::Now() const {
    const auto wall = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
    return static_cast<std::int64_t>(wall) + clock_offset;
}

// Repeats the initial values from the struct, so a new field needs a line here as well. The mutex
// is left alone and can be held by the caller; pointers into the containers are invalid
// afterwards.
void State::Reset() {
    clock_offset = 0;
    account_token_seconds = 7200;
    character_token_seconds = 7200;
    public_address.reset();
    chat_entry.reset();
    next_account_id = 10000001;
    next_order = 1;
    next_file = 1;
    accounts.clear();
    identities.clear();
    tokens.clear();
    characters.clear();
    orders.clear();
    files.clear();
    stored_bytes = 0;
    device_bans.clear();
    push_registrations.clear();
    order_exceptions.clear();
    build_reports.clear();
    verify_busy_remaining = 0;
}

Identity* State::FindIdentity(const std::string& platform, const std::string& user) {
    for (auto& identity : identities) {
        if (identity.platform == platform && identity.user == user) return &identity;
    }
    return nullptr;
}

Account& State::CreateAccount(const std::string& name) {
    Account account;
    account.id = next_account_id++;
    account.name = name;
    account.access_token = "ac." + RandomHex(24);
    account.created = Now();
    account.last_login = account.created;
    // Returns the stored copy, not the local one. Later map insertions leave the reference valid.
    return accounts[account.id] = account;
}

std::string State::IssueToken(TokenKind kind, std::int64_t account_id,
                              const std::string& character_id,
                              const std::vector<std::string>& scopes, std::int64_t* expire_at) {
    Token token;
    token.kind = kind;
    token.account_id = account_id;
    token.character_id = character_id;
    token.scopes = scopes;
    // A lifetime is fixed at issue: changing the configured seconds later affects new tokens only.
    token.expire_at =
        Now() + (kind == TokenKind::Account ? account_token_seconds : character_token_seconds);
    // 24 random bytes give 48 hex digits after the prefix. ValidToken goes by the stored kind, not
    // by this prefix.
    const std::string text = (kind == TokenKind::Account ? "at." : "ct.") + RandomHex(24);
    if (expire_at) *expire_at = token.expire_at;
    tokens[text] = token;
    return text;
}

const Token* State::ValidToken(const std::string& text, TokenKind kind) const {
    auto it = tokens.find(text);
    if (it == tokens.end() || it->second.kind != kind) return nullptr;
    // The expiry second itself no longer counts: a token issued at 1000 for 7200 seconds is last
    // valid at 8199.
    if (it->second.expire_at <= Now()) return nullptr;
    // A token stops working once its account is gone, even if its own entry remains.
    if (accounts.find(it->second.account_id) == accounts.end()) return nullptr;
    return &it->second;
}

std::vector<const Character*> State::CharactersOf(std::int64_t account_id) const {
    std::vector<const Character*> out;
    for (const auto& [id, character] : characters) {
        if (character.account_id == account_id) out.push_back(&character);
    }
    // The map iterates by character id, so sorting is needed to put the oldest character first.
    std::sort(out.begin(), out.end(),
              [](const Character* a, const Character* b) { return a->created < b->created; });
    return out;
}

std::string RandomHex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    // Throws instead of returning the zero-filled buffer, which would give predictable tokens.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1) {
        throw std::runtime_error("no random bytes");
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes * 2);
    // The unsigned type matters: a negative char would index outside the table. Byte 0x3f becomes
    // "3f", high half first.
    for (unsigned char c : raw) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

std::string HashPassword(const std::string& password, const std::string& salt) {
    unsigned char digest[32];
    // Salt, round count and digest all shape the result, so changing the 10000 rounds would stop
    // stored hashes from matching. The 32 bytes become 64 hex digits.
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()),
                          static_cast<int>(salt.size()), 10000, EVP_sha256(), sizeof digest,
                          digest) != 1) {
        throw std::runtime_error("cannot hash the password");
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : digest) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

std::string IsoTime(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // Converts in UTC, as the "Z" promises: 1714564800 gives "2024-05-01T12:00:00Z".
    gmtime_r(&t, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buffer;
}

}  // namespace devserver::gameservice
