#pragma once

#include <QFile>
#include <QString>

// A query as an operator copies it from the README: the first ```sql block that holds `marker`;
// empty when there is none.
inline QString readmeSql(const QString &marker)
{
    QFile readme(QStringLiteral(DAQ_README));
    if (!readme.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QString text = QString::fromUtf8(readme.readAll());
    const QString open = QStringLiteral("```sql\n");
    for (qsizetype start = text.indexOf(open); start >= 0; start = text.indexOf(open, start + 1)) {
        const qsizetype end = text.indexOf(QStringLiteral("```"), start + open.size());
        if (end < 0)
            return {};
        const QString block = text.mid(start + open.size(), end - start - open.size());
        if (block.contains(marker))
            return block;
    }
    return {};
}
