// HMAC-SHA256 (RFC 2104) over our own SHA-256, whose blocks are 64 bytes.
#ifndef CORVANE_CRYPTO_HMAC_SHA256_H
#define CORVANE_CRYPTO_HMAC_SHA256_H

#include "crypto/hmac.h"
#include "crypto/sha256.h"

using CHMAC_SHA256 = CHMAC<CSHA256, 64>;

#endif // CORVANE_CRYPTO_HMAC_SHA256_H
