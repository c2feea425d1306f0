// Plain LevelDB opened the way the database wrapper opens it, for the benchmarks that compare the wrapper with
// LevelDB itself.
#ifndef CORVANE_BENCH_BENCH_LEVELDB_H
#define CORVANE_BENCH_BENCH_LEVELDB_H

#include <boost/filesystem/path.hpp>

#include <leveldb/cache.h>
#include <leveldb/db.h>
#include <leveldb/filter_policy.h>
#include <leveldb/options.h>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

// The wrapper's options for a cache of nCacheSize bytes, with the block cache and the filter they point to.
struct CRawLevelDBOptions {
    std::unique_ptr<leveldb::Cache> pcache;
    std::unique_ptr<const leveldb::FilterPolicy> pfilter;
    leveldb::Options options;

    explicit CRawLevelDBOptions(size_t nCacheSize)
        : pcache(leveldb::NewLRUCache(nCacheSize / 2)), pfilter(leveldb::NewBloomFilterPolicy(10))
    {
        options.block_cache = pcache.get();
        options.write_buffer_size = nCacheSize / 4;
        options.filter_policy = pfilter.get();
        options.compression = leveldb::kNoCompression;
        options.max_open_files = 64;
        options.paranoid_checks = true;
        options.create_if_missing = true;
    }
    CRawLevelDBOptions(const CRawLevelDBOptions&) = delete;
    CRawLevelDBOptions& operator=(const CRawLevelDBOptions&) = delete;

    // The database at path, created when missing; throws when it cannot be opened.
    std::unique_ptr<leveldb::DB> Open(const boost::filesystem::path& path) const
    {
        leveldb::DB* p = nullptr;
        if (!leveldb::DB::Open(options, path.string(), &p).ok())
            throw std::runtime_error("cannot open " + path.string());
        return std::unique_ptr<leveldb::DB>(p);
    }
};

#endif // CORVANE_BENCH_BENCH_LEVELDB_H
