#pragma once

#include <QObject>
#include <QtGlobal>

// A page's or window's widget (or timer, menu, action) found by the object
// name it carries, as a user's tools would find it; stops the test when it is
// missing or of another type.
template <typename T> T* NamedChild(const QObject* root, const char* name) {
    T* child = root->findChild<T*>(QString::fromLatin1(name));
    if (!child)
        qFatal("no child %s of the expected type", name);
    return child;
}
