// DeepCloneEx: deep copies of object graphs. Shared objects stay shared in the copy and cycles
// close on themselves (one identity table per copy); callables come out empty; texts and
// primitive values are copied as they are. A record type takes part by listing its fields:
//     template <class V> void VisitFields(V& v) { Base::VisitFields(v); v(a); v(b); }
// MultiArray<T> is a rank-n array; ArrayTraverse walks its index tuples with dimension 0 fastest.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace CasualGame::Holvi::TamskG {

// A rank-n array stored in one block (last dimension contiguous).
template <class T>
class MultiArray {
public:
    using value_type = T;
    MultiArray() = default;
    explicit MultiArray(std::vector<int32_t> lengths) : lengths_(std::move(lengths)) {
        size_t n = lengths_.empty() ? 0 : 1;
        for (int32_t l : lengths_) {
            if (l < 0) throw std::invalid_argument("negative array length");
            n *= static_cast<size_t>(l);
        }
        data_.resize(n);
    }
    int32_t Rank() const { return static_cast<int32_t>(lengths_.size()); }
    int32_t GetLength(int32_t dimension) const { return lengths_.at(size_t(dimension)); }
    size_t Length() const { return data_.size(); }
    T& At(const std::vector<int32_t>& index) { return data_[Offset(index)]; }
    const T& At(const std::vector<int32_t>& index) const { return data_[Offset(index)]; }

private:
    size_t Offset(const std::vector<int32_t>& index) const {
        if (index.size() != lengths_.size()) throw std::out_of_range("index rank mismatch");
        size_t offset = 0;
        for (size_t d = 0; d < lengths_.size(); ++d) {
            if (index[d] < 0 || index[d] >= lengths_[d]) throw std::out_of_range("array index");
            offset = offset * size_t(lengths_[d]) + size_t(index[d]);
        }
        return offset;
    }
    std::vector<int32_t> lengths_;
    std::vector<T> data_;
};

// Index tuples of an array, dimension 0 varying fastest.
class ArrayTraverse {
public:
    std::vector<int32_t> maxLengths;
    std::vector<int32_t> Position;

    template <class T>
    explicit ArrayTraverse(const MultiArray<T>& array) {
        for (int32_t d = 0; d < array.Rank(); ++d) maxLengths.push_back(array.GetLength(d) - 1);
        Position.assign(maxLengths.size(), 0);
    }
    // Moves to the next tuple; false once every index is at its maximum.
    bool Step() {
        for (size_t i = 0; i < Position.size(); ++i) {
            if (Position[i] < maxLengths[i]) {
                ++Position[i];
                for (size_t j = 0; j < i; ++j) Position[j] = 0;
                return true;
            }
        }
        return false;
    }
};

class ArrayExtensions {
public:
    // action(array, index) for every index tuple; nothing for an empty array.
    template <class T, class F>
    static void ForEach(MultiArray<T>& array, F&& action) {
        if (array.Length() == 0) return;
        ArrayTraverse walker(array);
        do {
            action(array, walker.Position);
        } while (walker.Step());
    }
};

// Identity of objects: equal only when the same object; the hash of null is 0.
struct ReferenceEqualityComparer {
    size_t operator()(const void* p) const { return p ? std::hash<const void*>{}(p) : 0; }
    bool operator()(const void* a, const void* b) const { return a == b; }
};

class DeepCloneEx {
public:
    template <class T>
    static constexpr bool IsPrimitive() {
        return std::is_arithmetic_v<T> || std::is_same_v<T, std::string>;
    }

    // A deep copy of original.
    template <class T>
    static T Copy(const T& original) {
        Table table;
        return InternalCopy(original, table);
    }

private:
    using Table = std::unordered_map<const void*, std::shared_ptr<void>, ReferenceEqualityComparer,
                                     ReferenceEqualityComparer>;

    template <class T>
    struct IsFunction : std::false_type {};
    template <class Sig>
    struct IsFunction<std::function<Sig>> : std::true_type {};
    template <class T>
    struct IsShared : std::false_type {};
    template <class U>
    struct IsShared<std::shared_ptr<U>> : std::true_type {};
    template <class T>
    struct IsVector : std::false_type {};
    template <class U, class A>
    struct IsVector<std::vector<U, A>> : std::true_type {};
    template <class T>
    struct IsMulti : std::false_type {};
    template <class U>
    struct IsMulti<MultiArray<U>> : std::true_type {};

    // Replaces each listed field of the shallow copy by its deep copy.
    struct FieldCopier {
        Table& table;
        template <class F>
        void operator()(F& field) {
            if constexpr (!IsPrimitive<F>()) field = InternalCopy(field, table);
        }
    };

    template <class T>
    static void CopyFields(T& shallow, Table& table) {
        if constexpr (requires(FieldCopier & v) { shallow.VisitFields(v); }) {
            FieldCopier v{table};
            shallow.VisitFields(v);
        }
    }

    template <class T>
    static T InternalCopy(const T& source, Table& table) {
        if constexpr (IsPrimitive<T>() || std::is_enum_v<T>) {
            return source;
        } else if constexpr (IsFunction<T>::value) {
            return T{};
        } else if constexpr (IsShared<T>::value) {
            using U = typename T::element_type;
            if (!source) return nullptr;
            if (auto it = table.find(source.get()); it != table.end())
                return std::static_pointer_cast<U>(it->second);
            if constexpr (std::is_polymorphic_v<U>)
                if (typeid(*source) != typeid(U))
                    throw std::invalid_argument(std::string("cannot copy an object of type ") +
                                                typeid(*source).name() + " through its base");
            auto copy = std::make_shared<U>(*source);
            table.emplace(source.get(), copy);
            CopyFields(*copy, table);
            return copy;
        } else if constexpr (IsVector<T>::value) {
            T copy = source;
            if constexpr (!IsPrimitive<typename T::value_type>())
                for (auto& e : copy) e = InternalCopy(e, table);
            return copy;
        } else if constexpr (IsMulti<T>::value) {
            T copy = source;
            if constexpr (!IsPrimitive<typename T::value_type>())
                ArrayExtensions::ForEach(copy, [&](T& a, const std::vector<int32_t>& index) {
                    a.At(index) = InternalCopy(a.At(index), table);
                });
            return copy;
        } else {
            T copy = source;
            CopyFields(copy, table);
            return copy;
        }
    }
};

}  // namespace CasualGame::Holvi::TamskG
