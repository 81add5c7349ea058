// The baseline's virtual update, out of sight of the timed loop.
#include "baseline.h"

namespace bench {
namespace {

class Spin : public Updatable {
public:
    float angle = 0;
    void Update() override { angle += 1.5f; }
};

}  // namespace

std::vector<std::unique_ptr<Updatable>> MakeUpdatables(int count) {
    std::vector<std::unique_ptr<Updatable>> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) out.push_back(std::make_unique<Spin>());
    return out;
}

float SumOf(const std::vector<std::unique_ptr<Updatable>>& items) {
    float sum = 0;
    for (const auto& i : items)
        if (auto* s = dynamic_cast<Spin*>(i.get())) sum += s->angle;
    return sum;
}

}  // namespace bench
