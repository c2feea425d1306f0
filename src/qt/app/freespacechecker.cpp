#include "qt/app/freespacechecker.h"

#include "qt/app/intro.h"
#include "qt/util/guiutil.h"

#include <QDir>

#include <boost/filesystem/operations.hpp>

FreespaceChecker::FreespaceChecker(Intro* introIn) : intro(introIn) {}

void FreespaceChecker::check()
{
    namespace fs = boost::filesystem;
    const fs::path dataDir = GUIUtil::qstringToBoostPath(intro->getPathToCheck());
    uint64_t freeBytesAvailable = 0;
    int replyStatus = ST_OK;
    QString replyMessage = tr("A new data directory will be created.");

    // The free space that counts is that of the disk the new directory would be made on: its first existing
    // ancestor's.
    fs::path parentDir = dataDir;
    fs::path parentDirOld;
    while (parentDir.has_parent_path() && !fs::exists(parentDir)) {
        parentDir = parentDir.parent_path();
        if (parentDirOld == parentDir) break;
        parentDirOld = parentDir;
    }

    try {
        freeBytesAvailable = fs::space(parentDir).available;
        if (fs::exists(dataDir)) {
            if (fs::is_directory(dataDir)) {
                const QString separator = "<code>" + QDir::toNativeSeparators("/") + tr("name") + "</code>";
                replyStatus = ST_OK;
                replyMessage =
                    tr("Directory already exists. Add %1 if you intend to create a new directory here.").arg(separator);
            } else {
                replyStatus = ST_ERROR;
                replyMessage = tr("Path already exists, and is not a directory.");
            }
        } else if (fs::exists(parentDir) && !fs::is_directory(parentDir)) {
            // Below a file no directory can ever be made; say so now rather than when OK is pressed.
            replyStatus = ST_ERROR;
            replyMessage = tr("Cannot create data directory here.");
        }
    } catch (const fs::filesystem_error&) {
        // The ancestor cannot be read, or the path cannot be tested.
        replyStatus = ST_ERROR;
        replyMessage = tr("Cannot create data directory here.");
    }
    Q_EMIT reply(replyStatus, replyMessage, freeBytesAvailable);
}
