/*
 * Tests prevector, a vector that keeps up to N elements inside the object and moves to a heap
 * buffer beyond that. Fixed cases pin exact capacities, the state of a moved-from object and the
 * ordering. A random test then applies the same operations to a prevector and a std::vector,
 * predicts the capacity separately, and compares contents, capacity and heap use after each step.
 */
#include "util/prevector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

typedef prevector<28, unsigned char> ScriptBytes;

// The 28 inline bytes leave 4 bytes for all other state, so one more field in the object would
// break this.
TEST(PrevectorTest, LayoutStaysThirtyTwoBytes) { EXPECT_EQ(sizeof(ScriptBytes), 32u); }

// The inline/heap transitions that scripts go through.
TEST(PrevectorTest, MovesBetweenInlineAndHeap)
{
    ScriptBytes v(28);
    EXPECT_EQ(v.capacity(), 28u);
    EXPECT_EQ(v.allocated_memory(), 0u);

    v.push_back(0xab); // the 29th byte grows to size + size / 2
    // In integer arithmetic 29 + 29 / 2 = 29 + 14 = 43.
    EXPECT_EQ(v.capacity(), 43u);
    EXPECT_EQ(v.allocated_memory(), 43u);
    EXPECT_EQ(v[28], 0xab);

    const ScriptBytes copy(v); // a copy takes exactly its size
    EXPECT_EQ(copy.capacity(), 29u);
    EXPECT_TRUE(copy == v);

    v = ScriptBytes(10, 7); // assigning a small one moves back inline
    EXPECT_EQ(v.capacity(), 28u);
    EXPECT_EQ(v.allocated_memory(), 0u);

    v = copy; // and a large one takes exactly the source's size
    EXPECT_EQ(v.capacity(), 29u);
    EXPECT_TRUE(v == copy);

    // Unlike push_back, resize takes exactly the size asked for, with no extra half, and zeroes
    // the new elements.
    v.resize(100);
    EXPECT_EQ(v.capacity(), 100u);
    EXPECT_EQ(v[99], 0);
    v.resize(5);
    EXPECT_EQ(v.capacity(), 100u) << "shrinking keeps the heap buffer";
    v.clear();
    EXPECT_EQ(v.capacity(), 100u);
    // Only this call gives the heap buffer back; capacity then falls to the 28 inline bytes, not
    // to 0.
    v.shrink_to_fit();
    EXPECT_EQ(v.capacity(), 28u);
}

TEST(PrevectorTest, MoveLeavesSourceEmpty)
{
    ScriptBytes big(40, 1);
    ScriptBytes taken(std::move(big));
    EXPECT_EQ(taken.size(), 40u);
    // Reading the moved-from object is deliberate: it has to end up empty and inline, not merely
    // in some valid state.
    EXPECT_TRUE(big.empty());
    EXPECT_EQ(big.capacity(), 28u);

    ScriptBytes small(3, 2);
    // The target holds a heap buffer of 40 here while the source is inline, so the assignment has
    // to cross between the two forms.
    taken = std::move(small);
    EXPECT_EQ(taken, ScriptBytes(3, 2));
}

TEST(PrevectorTest, ComparesBytewise)
{
    const std::vector<unsigned char> a{1, 2}, b{1, 2, 0}, c{2};
    const ScriptBytes pa(a.begin(), a.end()), pb(b.begin(), b.end()), pc(c.begin(), c.end());
    EXPECT_TRUE(pa < pb);
    // The shortest vector sorts last because its first byte is larger; an order that compared
    // sizes first would fail here.
    EXPECT_TRUE(pb < pc);
    EXPECT_FALSE(pc < pa);
    EXPECT_TRUE(pa != pb);
}

// Runs random operations on a prevector and on a std::vector plus the capacity the growth rules predict, and
// compares the two after every step.
template <unsigned int N, typename T> class PrevectorModel
{
    prevector<N, T> real;
    std::vector<T> model;
    // Predicted capacity in elements, never below the N inline ones.
    size_t nCapacity = N;
    std::mt19937 rng;

    // Returns 0 to nBound - 1. The bound must be at least 1, since 0 would wrap around.
    size_t Rand(size_t nBound) { return std::uniform_int_distribution<size_t>(0, nBound - 1)(rng); }
    T RandValue() { return static_cast<T>(rng()); }
    // Rule for push_back and insert: nothing changes while the new size fits, otherwise half is
    // added. With N = 8, a ninth element gives 9 + 4 = 13.
    void Grow(size_t nNewSize)
    {
        if (nNewSize > nCapacity) nCapacity = nNewSize + nNewSize / 2;
    }
    // Rule for resize, reserve and assign: grow to just the size asked for, never shrink.
    void AtLeast(size_t nNewSize) { nCapacity = std::max(nCapacity, nNewSize); }
    // Rule for shrink_to_fit and whole-vector assignment, which may also lower the capacity, down
    // to N.
    void Exactly(size_t nSize) { nCapacity = std::max<size_t>(nSize, N); }

    void Step()
    {
        const size_t n = model.size();
        // The bound n + 1 lets pos equal n, so insertion at the end is covered too.
        const size_t pos = Rand(n + 1);
        const size_t k = Rand(40);
        const T x = RandValue();
        switch (Rand(14)) {
        case 0:
            Grow(n + 1);
            real.push_back(x);
            model.push_back(x);
            break;
        case 1:
            Grow(n + 1);
            real.insert(real.begin() + pos, x);
            model.insert(model.begin() + pos, x);
            break;
        case 2:
            Grow(n + k);
            real.insert(real.begin() + pos, k, x);
            model.insert(model.begin() + pos, k, x);
            break;
        case 3: {
            std::vector<T> src(k);
            for (T& e : src)
                e = RandValue();
            Grow(n + k);
            real.insert(real.begin() + pos, src.begin(), src.end());
            model.insert(model.begin() + pos, src.begin(), src.end());
            break;
        }
        case 4: {
            // Cuts the range at the end: n = 10, pos = 8, k = 5 erases 8 to 10. An empty range is
            // possible, and erasing leaves the capacity alone.
            const size_t nLast = pos + std::min(k, n - pos);
            real.erase(real.begin() + pos, real.begin() + nLast);
            model.erase(model.begin() + pos, model.begin() + nLast);
            break;
        }
        case 5:
            if (n == 0) break;
            real.pop_back();
            model.pop_back();
            break;
        case 6:
            AtLeast(k * 2);
            real.resize(k * 2);
            model.resize(k * 2);
            break;
        case 7:
            AtLeast(k * 2);
            real.reserve(k * 2);
            break;
        case 8:
            Exactly(n);
            real.shrink_to_fit();
            break;
        case 9:
            real.clear();
            model.clear();
            break;
        case 10:
            AtLeast(k);
            real.assign(k, x);
            model.assign(k, x);
            break;
        case 11: { // copy assignment from another vector
            prevector<N, T> other(k * 2, x);
            Exactly(k * 2);
            real = other;
            model.assign(k * 2, x);
            break;
        }
        case 12: // a copy, moved back in
            Exactly(n);
            // The temporary copy has exactly the capacity n needs, and moving it in hands that on;
            // the contents stay the same, so the model is untouched.
            real = prevector<N, T>(real);
            break;
        case 13: // inserting one of its own elements, while the storage may move
            if (n == 0) break;
            Grow(n + 1);
            real.insert(real.begin(), real[n - 1]);
            model.insert(model.begin(), model[n - 1]);
            break;
        }
    }

public:
    explicit PrevectorModel(unsigned int nSeed) : rng(nSeed) {}

    // A failed ASSERT returns from this function only, so one seed stops at its first mismatch and
    // the caller goes on with the next.
    void Run(int nSteps)
    {
        for (int i = 0; i < nSteps; i++) {
            Step();
            ASSERT_EQ(std::vector<T>(real.begin(), real.end()), model) << "step " << i;
            ASSERT_EQ(real.capacity(), nCapacity) << "step " << i;
            ASSERT_EQ(real.allocated_memory(), nCapacity > N ? nCapacity * sizeof(T) : 0) << "step " << i;
        }
    }
};

TEST(PrevectorTest, RandomOperationsMatchVectorModel)
{
    for (unsigned int nSeed = 1; nSeed <= 8; nSeed++) {
        PrevectorModel<28, unsigned char>(nSeed).Run(2000);
        // Eight-byte elements tell apart counts of elements and of bytes, which are equal for
        // unsigned char.
        PrevectorModel<8, int64_t>(nSeed).Run(2000);
    }
}

} // namespace
