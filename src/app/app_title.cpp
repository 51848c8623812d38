/*
 * Returns the fixed title text, which does not go through translation.
 */
#include "app/app_title.h"

QString appTitle()
{
    return QStringLiteral("Pelmora v1.1 - RAW image file convert");
}
