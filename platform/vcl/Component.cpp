#include "Component.h"

#include <QMetaObject>
#include <QObject>
#include <QVariant>

namespace plat {

int tagOf(const QObject* object)
{
    return object ? object->property("tag").toInt() : 0;
}

void setTag(QObject* object, int tag)
{
    if (object)
        object->setProperty("tag", tag);
}

QString stripClassPrefix(const QString& className)
{
    const qsizetype colons = className.lastIndexOf(QLatin1String("::"));
    const QString name = colons < 0 ? className : className.mid(colons + 2);
    // Only a to z count as lower case, as in every key comparison of the
    // language files.
    if (name.size() >= 2 && name.at(0) == QLatin1Char('T')
        && !(name.at(1) >= QLatin1Char('a') && name.at(1) <= QLatin1Char('z')))
        return name.mid(1);
    return name;
}

QString formKey(const QObject* form)
{
    if (!form)
        return QString();
    const QVariant explicitClass = form->property("formClass");
    const QString className = explicitClass.isValid() ? explicitClass.toString()
                                                      : QString::fromLatin1(form->metaObject()->className());
    return stripClassPrefix(className);
}

} // namespace plat
