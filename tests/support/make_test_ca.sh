#!/usr/bin/env bash
# Makes a throw-away certificate authority and a server certificate signed by
# it, for HTTPS peers of the tests on loopback. Usage: make_test_ca.sh DIR
# Writes DIR/ca.pem (trust this one: network.ca_file), DIR/server.pem and
# DIR/server.key. The server certificate names localhost, www.localhost,
# *.localhost and 127.0.0.1. Nothing here is ever trusted outside a test.
set -euo pipefail
dir=${1:?usage: make_test_ca.sh DIR}
mkdir -p "$dir"
cd "$dir"
quiet() { "$@" >/dev/null 2>&1 || { echo "make_test_ca.sh: $1 failed" >&2; "$@"; exit 1; }; }

# The CA's key is RSA, so the signature that a client checks has one length:
# wine's certificate chain check once refused an ECDSA-signed peer as
# "signature not valid" (error mask 0x00000008), and an ECDSA signature's
# length varies with its numbers.
quiet openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=MERU test CA" \
  -keyout ca.key -out ca.pem \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
quiet openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=localhost" -keyout server.key -out server.csr
cat > server.ext <<'EXT'
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=DNS:localhost,DNS:www.localhost,DNS:*.localhost,IP:127.0.0.1
EXT
quiet openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
  -extfile server.ext -out server.pem
rm -f server.csr server.ext ca.srl
