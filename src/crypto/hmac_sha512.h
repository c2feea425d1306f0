// HMAC-SHA512 (RFC 2104) over our own SHA-512, whose blocks are 128 bytes.
#ifndef CORVANE_CRYPTO_HMAC_SHA512_H
#define CORVANE_CRYPTO_HMAC_SHA512_H

#include "crypto/hmac.h"
#include "crypto/sha512.h"

using CHMAC_SHA512 = CHMAC<CSHA512, 128>;

#endif // CORVANE_CRYPTO_HMAC_SHA512_H
