#pragma once

class QFPreloadCache;

/** The blocks that playing voices are about to need, read ahead by worker threads.

    Least form: only the construction the instance manager makes; the workers and the store come
    with the cache's own issue. */
class QFReadCache
{
public:
    explicit QFReadCache (QFPreloadCache& preloadCache);

private:
    QFPreloadCache& preloadCache;
};
