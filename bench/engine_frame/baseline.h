// Baseline for the frame benchmark: plain objects with a virtual update, built in another file
// so that the loop cannot see their types.
#pragma once

#include <memory>
#include <vector>

namespace bench {

class Updatable {
public:
    virtual ~Updatable() = default;
    virtual void Update() = 0;
};

// count individually allocated objects of one implementation, like the engine's components.
std::vector<std::unique_ptr<Updatable>> MakeUpdatables(int count);
float SumOf(const std::vector<std::unique_ptr<Updatable>>& items);

}  // namespace bench
