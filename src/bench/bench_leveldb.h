// Plain LevelDB opened the way the database wrapper opens it, for the benchmarks that compare the wrapper with
// LevelDB itself.
#ifndef CORVANE_BENCH_BENCH_LEVELDB_H
#define CORVANE_BENCH_BENCH_LEVELDB_H

#include "node/dbwrapper.h"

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
        dbwrapper_private::SetDatabaseOptions(options, nCacheSize, pcache.get(), pfilter.get());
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
