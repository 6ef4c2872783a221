#!/usr/bin/env python3
"""Turns a Hugging Face Whisper checkpoint (config.json, vocab.json,
model.safetensors) into the single-file format whisper.cpp loads.

Test and benchmark tooling: the suite and bench/ run real models through
whisper.cpp, and the hub serves the models only in Hugging Face's layout.

The file, in the order whisper.cpp's loader reads it, all little-endian:
  magic "ggml" (uint32 0x67676d6c);
  eleven int32 hyper-parameters: n_vocab, n_audio_ctx, n_audio_state,
    n_audio_head, n_audio_layer, n_text_ctx, n_text_state, n_text_head,
    n_text_layer, n_mels, ftype (1: matrices in f16);
  the mel filter bank: int32 n_mel, int32 n_freq, n_mel * n_freq float32;
  the byte vocabulary: int32 count, then per token int32 length and its raw
    bytes (the regular tokens only; the loader names the special ones);
  the tensors, each: int32 n_dims, int32 name length, int32 type (0 f32,
    1 f16), n_dims int32 extents innermost first, the name, the data.

The loader finds tensors by name and checks each extent and type against
the hyper-parameters, so a wrong name, shape or type makes it refuse the
file; whether the weights sit in the right places only recognition shows
(tests/tools/test_real_model.py).

Usage: whisper_convert.py HF_DIR OUT_FILE
"""

import json
import re
import struct
import sys
from pathlib import Path

import numpy as np

GGML_MAGIC = 0x67676D6C
FTYPE_F16 = 1
TYPE_F32 = 0
TYPE_F16 = 1

SAMPLE_RATE = 16000
N_FFT = 400


# --- safetensors --------------------------------------------------------


def read_safetensors(path):
    """Returns {name: numpy array} viewing the file: an 8-byte little-endian
    header length, a JSON header naming each tensor's dtype, shape and byte
    range (relative to the end of the header), then the raw data."""
    raw = np.memmap(path, dtype=np.uint8, mode="r")
    (header_len,) = struct.unpack("<Q", raw[:8].tobytes())
    header = json.loads(raw[8 : 8 + header_len].tobytes())
    base = 8 + header_len
    tensors = {}
    for name, info in header.items():
        if name == "__metadata__":
            continue
        begin, end = info["data_offsets"]
        data = raw[base + begin : base + end]
        dtype = info["dtype"]
        if dtype == "F32":
            arr = data.view("<f4")
        elif dtype == "F16":
            arr = data.view("<f2")
        elif dtype == "BF16":
            arr = (data.view("<u2").astype(np.uint32) << 16).view("<f4")
        else:
            raise SystemExit(f"{path}: tensor {name} has unsupported dtype {dtype}")
        tensors[name] = arr.reshape(info["shape"])
    return tensors


# --- names --------------------------------------------------------------

# Hugging Face's names on the left, whisper.cpp's on the right; \1 is the
# block number.
BLOCK_PARTS = {
    "self_attn.q_proj": "attn.query",
    "self_attn.k_proj": "attn.key",
    "self_attn.v_proj": "attn.value",
    "self_attn.out_proj": "attn.out",
    "self_attn_layer_norm": "attn_ln",
    "encoder_attn.q_proj": "cross_attn.query",
    "encoder_attn.k_proj": "cross_attn.key",
    "encoder_attn.v_proj": "cross_attn.value",
    "encoder_attn.out_proj": "cross_attn.out",
    "encoder_attn_layer_norm": "cross_attn_ln",
    "fc1": "mlp.0",
    "fc2": "mlp.2",
    "final_layer_norm": "mlp_ln",
}
TOP_LEVEL = {
    "model.encoder.conv1": "encoder.conv1",
    "model.encoder.conv2": "encoder.conv2",
    "model.encoder.layer_norm": "encoder.ln_post",
    "model.decoder.layer_norm": "decoder.ln",
    "model.decoder.embed_tokens": "decoder.token_embedding",
}
POSITIONAL = {
    "model.encoder.embed_positions.weight": "encoder.positional_embedding",
    "model.decoder.embed_positions.weight": "decoder.positional_embedding",
}
BLOCK_RE = re.compile(r"model\.(encoder|decoder)\.layers\.(\d+)\.(.+)\.(weight|bias)$")
# The output projection shares the token embedding's weights.
TIED = {"proj_out.weight"}


def whisper_cpp_name(hf_name):
    if hf_name in POSITIONAL:
        return POSITIONAL[hf_name]
    m = BLOCK_RE.match(hf_name)
    if m:
        part = BLOCK_PARTS.get(m.group(3))
        if part is None:
            return None
        return f"{m.group(1)}.blocks.{m.group(2)}.{part}.{m.group(4)}"
    stem, _, kind = hf_name.rpartition(".")
    if stem in TOP_LEVEL:
        return f"{TOP_LEVEL[stem]}.{kind}"
    return None


def stored_form(cpp_name, arr):
    """The array and type the loader expects: matrices (convolutions and the
    token embedding included) in f16; biases, norms and the positional
    embeddings in f32. The convolutions' biases are [n_state, 1] matrices to
    the loader."""
    if cpp_name.endswith("positional_embedding") or arr.ndim == 1:
        if cpp_name.startswith("encoder.conv") and cpp_name.endswith(".bias"):
            arr = arr.reshape(arr.shape[0], 1)
        return np.ascontiguousarray(arr, dtype="<f4"), TYPE_F32
    return np.ascontiguousarray(arr, dtype="<f2"), TYPE_F16


# --- mel filter bank ----------------------------------------------------


def hz_to_mel(f):
    """Slaney's mel scale: linear below 1 kHz, logarithmic above."""
    f = np.asarray(f, dtype=np.float64)
    f_sp = 200.0 / 3
    min_log_hz = 1000.0
    min_log_mel = min_log_hz / f_sp
    logstep = np.log(6.4) / 27.0
    return np.where(
        f >= min_log_hz, min_log_mel + np.log(np.maximum(f, 1e-10) / min_log_hz) / logstep, f / f_sp
    )


def mel_to_hz(m):
    m = np.asarray(m, dtype=np.float64)
    f_sp = 200.0 / 3
    min_log_hz = 1000.0
    min_log_mel = min_log_hz / f_sp
    logstep = np.log(6.4) / 27.0
    return np.where(m >= min_log_mel, min_log_hz * np.exp(logstep * (m - min_log_mel)), f_sp * m)


def mel_filters(n_mels, sample_rate=SAMPLE_RATE, n_fft=N_FFT):
    """Triangular filters evenly spaced on Slaney's mel scale from 0 Hz to
    the Nyquist frequency, each scaled to unit area (Slaney normalisation):
    the bank Whisper's feature extractor was trained with. [n_mels, n_fft/2+1]."""
    fft_freqs = np.linspace(0, sample_rate / 2, n_fft // 2 + 1)
    mel_points = np.linspace(hz_to_mel(0.0), hz_to_mel(sample_rate / 2), n_mels + 2)
    hz_points = mel_to_hz(mel_points)
    widths = np.diff(hz_points)
    ramps = hz_points[:, None] - fft_freqs[None, :]
    lower = -ramps[:-2] / widths[:-1, None]
    upper = ramps[2:] / widths[1:, None]
    weights = np.maximum(0.0, np.minimum(lower, upper))
    weights *= (2.0 / (hz_points[2:] - hz_points[:-2]))[:, None]
    return weights.astype(np.float32)


# --- vocabulary ---------------------------------------------------------


def byte_decoder():
    """GPT-2's byte-level BPE writes each byte as a printable character:
    printable Latin-1 bytes as themselves, the others shifted to U+0100 on.
    This maps those characters back to bytes."""
    printable = (
        list(range(ord("!"), ord("~") + 1))
        + list(range(ord("¡"), ord("¬") + 1))
        + list(range(ord("®"), ord("ÿ") + 1))
    )
    chars = {}
    shifted = 0
    for b in range(256):
        if b in printable:
            chars[chr(b)] = b
        else:
            chars[chr(256 + shifted)] = b
            shifted += 1
    return chars


def token_bytes(vocab, first_special):
    """The raw bytes of tokens 0 .. first_special-1, in id order."""
    decoder = byte_decoder()
    by_id = {i: t for t, i in vocab.items()}
    out = []
    for i in range(first_special):
        if i not in by_id:
            raise SystemExit(f"vocab.json has no token {i}")
        out.append(bytes(decoder[c] for c in by_id[i]))
    return out


# --- the file -----------------------------------------------------------


def convert(hf_dir, out_path):
    hf_dir = Path(hf_dir)
    config = json.loads((hf_dir / "config.json").read_text())
    vocab = json.loads((hf_dir / "vocab.json").read_text(encoding="utf-8"))
    tensors = read_safetensors(hf_dir / "model.safetensors")

    d_model = config["d_model"]
    n_mels = config["num_mel_bins"]
    hparams = [
        config["vocab_size"],
        config["max_source_positions"],
        d_model,
        config["encoder_attention_heads"],
        config["encoder_layers"],
        config["max_target_positions"],
        d_model,
        config["decoder_attention_heads"],
        config["decoder_layers"],
        n_mels,
        FTYPE_F16,
    ]
    # The regular tokens end where <|endoftext|> (the end-of-text token) begins.
    tokens = token_bytes(vocab, config["eos_token_id"])
    filters = mel_filters(n_mels)

    mapped = {}
    for hf_name in sorted(tensors):
        if hf_name in TIED:
            continue
        cpp_name = whisper_cpp_name(hf_name)
        if cpp_name is None:
            raise SystemExit(f"no whisper.cpp name for tensor {hf_name}")
        if cpp_name in mapped:
            raise SystemExit(f"two tensors map to {cpp_name}")
        mapped[cpp_name] = tensors[hf_name]
    expected = 11 + 15 * config["encoder_layers"] + 24 * config["decoder_layers"]
    if len(mapped) != expected:
        raise SystemExit(f"{len(mapped)} tensors, whisper.cpp expects {expected}")

    tmp = Path(str(out_path) + ".part")
    with open(tmp, "wb") as f:
        f.write(struct.pack("<I", GGML_MAGIC))
        f.write(struct.pack("<11i", *hparams))
        f.write(struct.pack("<ii", *filters.shape))
        f.write(filters.astype("<f4").tobytes())
        f.write(struct.pack("<i", len(tokens)))
        for t in tokens:
            f.write(struct.pack("<i", len(t)))
            f.write(t)
        for cpp_name, arr in mapped.items():
            data, ttype = stored_form(cpp_name, arr)
            name = cpp_name.encode()
            f.write(struct.pack("<iii", data.ndim, len(name), ttype))
            f.write(struct.pack(f"<{data.ndim}i", *reversed(data.shape)))
            f.write(name)
            f.write(data.tobytes())
    tmp.replace(out_path)


def main(argv):
    if len(argv) != 3:
        raise SystemExit(__doc__.strip().splitlines()[-1])
    convert(argv[1], argv[2])


if __name__ == "__main__":
    main(sys.argv)
