// Small framework records: the execution-order attribute of both copies (EScriptsOrder plus an
// offset), the stand-alone copy's editor display attributes and its null-safe cancellation helpers
// over std::stop_source.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace CasualGame::TamskGShared {

enum class EScriptsOrder : int32_t {
    TestScene = -9999,
    GizmoHelper = -100,
    Init = -50,
    MonoSingleton = -40,
    Default = 0,
};

// Stands for order + plus; pass Value() to the type registry's Order.
struct ScrptsOrderAttribute {
    constexpr explicit ScrptsOrderAttribute(EScriptsOrder order, int32_t plus = 0)
        : value(static_cast<int32_t>(order) + plus) {}
    constexpr int32_t Value() const { return value; }
    int32_t value;
};

}  // namespace CasualGame::TamskGShared

namespace CasualGame::lib_Vorlane {
using ::CasualGame::TamskGShared::EScriptsOrder;
using ::CasualGame::TamskGShared::ScrptsOrderAttribute;
}  // namespace CasualGame::lib_Vorlane

namespace CasualGame::Holvi {
using ::CasualGame::TamskGShared::EScriptsOrder;
using ::CasualGame::TamskGShared::ScrptsOrderAttribute;
}  // namespace CasualGame::Holvi

namespace CasualGame::Holvi::TamskG {

// Editor display names of a field or enumeration choice.
struct EnumNameAttribute {
    explicit EnumNameAttribute(std::string name_) : name(std::move(name_)) {}
    EnumNameAttribute(std::string label, std::vector<int32_t> order_)
        : name(std::move(label)), order(std::move(order_)) {}
    std::string name;
    std::vector<int32_t> order;
};

struct TamskFieldAttribute {
    explicit TamskFieldAttribute(std::string label_) : label(std::move(label_)) {}
    std::string label;
};

// The platform's cancellation source, nothing added.
class TamskCancellationTokenSource : public std::stop_source {
public:
    using std::stop_source::stop_source;
    bool IsCancellationRequested() const { return stop_requested(); }
    void Cancel() { request_stop(); }
};

// Null-safe questions about a source.
struct TamskCancellationTokenSourceEX {
    // True for none, otherwise whether no cancellation was requested.
    static bool IsOK(const TamskCancellationTokenSource* cts) {
        return !cts || !cts->stop_requested();
    }
    // False for none, otherwise whether a cancellation was requested.
    static bool IsCancel(const TamskCancellationTokenSource* cts) {
        return cts && cts->stop_requested();
    }
    // A token that never cancels for none, otherwise the source's token.
    static std::stop_token GetToken(const TamskCancellationTokenSource* cts) {
        return cts ? cts->get_token() : std::stop_token();
    }
};

}  // namespace CasualGame::Holvi::TamskG
