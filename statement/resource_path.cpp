#include "statement/resource_path.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace statement {

QString resource_folder() {
    const QString exe_dir = QCoreApplication::instance()
                                ? QCoreApplication::applicationDirPath()
                                : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    const QDir data(exe_dir + QStringLiteral("/../share/einsatzbuch"));
    if (!exe_dir.isEmpty() && data.exists())
        return data.canonicalPath();
    return QDir::currentPath();
}

QString resource_path(const QString& relative_path) {
    return QDir(resource_folder()).filePath(relative_path);
}

const QString& logo_path() {
    static const QString path = resource_path(QStringLiteral("logoplix.png"));
    return path;
}

} // namespace statement
