#include "ai_internal.h"

#include <mutex>
#include <new>
#include <utility>
#include <vector>

// Large element storage is kept when its array goes and handed out again, as a renderer's own
// allocator keeps the pages it has touched: an export allocates arrays of the same sizes at every
// set-up, and handing each block back to the system would make every set-up fault in and clear
// its pages anew. Under AddressSanitizer every block is freed at once, so that a read through a
// stale mapping of a destroyed array is still reported.

#if defined(__SANITIZE_ADDRESS__)
#define AI_LAYER_POOL_STORAGE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define AI_LAYER_POOL_STORAGE 0
#endif
#endif
#ifndef AI_LAYER_POOL_STORAGE
#define AI_LAYER_POOL_STORAGE 1
#endif

namespace
{

// Smaller blocks come as cheaply from the C++ allocator's own free lists.
constexpr size_t kPooledBlockMin = size_t{1} << 20;
constexpr size_t kPoolBlocksMax = 8;
constexpr size_t kPoolBytesMax = size_t{1} << 30;

struct Block
{
    size_t capacity;
    unsigned char* data;
};

class Pool
{
public:
    // A block of at least `bytes` and not much more, so that a small array does not hold on to
    // a large block; null when none is kept.
    Block Take(size_t bytes)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t best = blocks_.size();
        for (size_t b = 0; b < blocks_.size(); ++b)
        {
            const size_t capacity = blocks_[b].capacity;
            if (capacity >= bytes && capacity - bytes <= bytes / 4 &&
                (best == blocks_.size() || capacity < blocks_[best].capacity))
            {
                best = b;
            }
        }
        if (best == blocks_.size())
        {
            return {0, nullptr};
        }
        const Block block = blocks_[best];
        blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(best));
        held_ -= block.capacity;
        return block;
    }

    // Keeps the block, letting the oldest ones go past the pool's bounds.
    void Give(Block block)
    {
        std::vector<unsigned char*> released;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            blocks_.push_back(block);
            held_ += block.capacity;
            while (blocks_.size() > kPoolBlocksMax || held_ > kPoolBytesMax)
            {
                released.push_back(blocks_.front().data);
                held_ -= blocks_.front().capacity;
                blocks_.erase(blocks_.begin());
            }
        }
        for (unsigned char* data : released)
        {
            delete[] data;
        }
    }

private:
    std::mutex mutex_;
    std::vector<Block> blocks_;
    size_t held_ = 0;
};

// Never destroyed: arrays may outlive every other static object, and their storage comes back
// here when they go.
Pool& ThePool()
{
    static Pool* pool = new Pool();
    return *pool;
}

} // namespace

void ai_layer::StorageReturn::operator()(unsigned char* block) const
{
    if (AI_LAYER_POOL_STORAGE && capacity >= kPooledBlockMin)
    {
        ThePool().Give({capacity, block});
        return;
    }
    delete[] block;
}

ai_layer::Storage ai_layer::AllocateStorage(size_t bytes)
{
    if (AI_LAYER_POOL_STORAGE && bytes >= kPooledBlockMin)
    {
        const Block block = ThePool().Take(bytes);
        if (block.data != nullptr)
        {
            return Storage(block.data, StorageReturn{block.capacity});
        }
    }
    return Storage(new (std::nothrow) unsigned char[bytes], StorageReturn{bytes});
}
