#pragma once
// The client's fonts: family "微软雅黑" (a fontconfig alias, see ClientFonts.h),
// bold weight 700 or regular weight 100, sized by character height in pixels.
#include <QFont>

// The cached font of that character height (the sign is ignored) and weight;
// created on first request and kept until the application object goes away.
// The reference stays valid until then. UI thread only.
const QFont& GetCachedFont(int nHeight, bool bBold);
