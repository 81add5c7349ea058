// CasualGameTag: gives listed scene objects their engine tags when it is created (execution
// order 80), then removes itself. OrganComponentData: a typed parameter record for scripts.
#pragma once

#include <engine/component.h>
#include <engine/handle.h>

#include <string>
#include <vector>

namespace Drell::MiniGameBase {

struct CasualGameTagObject {
    engine::ObjectHandle Object;
    std::string Tag;
};

class CasualGameTag : public engine::Component {
public:
    static constexpr int kExecutionOrder = 80;
    std::vector<CasualGameTagObject> mObjects;

protected:
    // Tags every listed object (empty or destroyed entries are passed over), then destroys this
    // component; a derived component may replace it.
    void OnCreated() override;
};

struct OrganComponentData {
    static constexpr const char* tips = "运行参数";
    std::string componentType = "Unknown";
    std::string data;
};

}  // namespace Drell::MiniGameBase
