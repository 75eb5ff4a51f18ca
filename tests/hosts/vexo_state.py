"""Vexo's saved state as the LV2 wrapper keeps it in a host's session: the parameter tree in the
framework's binary value-tree stream, written as the framework's own base-64 text
("<byte count>.<characters>", six bits per character, least significant first).

Only what a state holds is covered: strings, doubles, booleans and nested trees.
"""

import struct
import zlib

_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
_BOOL_TRUE, _BOOL_FALSE, _DOUBLE, _STRING = 2, 3, 4, 5


def state_string(data):
    """The framework's base-64 text for the given bytes."""
    bits = int.from_bytes(data, "little")
    characters = [_BASE64[(bits >> (6 * i)) & 63] for i in range((len(data) * 8 + 5) // 6)]
    return f"{len(data)}." + "".join(characters)


def state_bytes(text):
    """The bytes of the framework's base-64 text."""
    size, _, characters = text.partition(".")
    bits = sum(_BASE64.index(c) << (6 * i) for i, c in enumerate(characters))
    return (bits & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")


def _compressed_int(value):
    magnitude = abs(value).to_bytes(4, "little").rstrip(b"\0")
    return bytes([len(magnitude) | (0x80 if value < 0 else 0)]) + magnitude


def _variant(value):
    if isinstance(value, bool):
        payload = bytes([_BOOL_TRUE if value else _BOOL_FALSE])
    elif isinstance(value, float):
        payload = bytes([_DOUBLE]) + struct.pack("<d", value)
    else:
        payload = bytes([_STRING]) + str(value).encode() + b"\0"
    return _compressed_int(len(payload)) + payload


def write_tree(tree_type, properties, children=()):
    """One value tree as the framework streams it; children are (type, properties, children)."""
    out = tree_type.encode() + b"\0" + _compressed_int(len(properties))
    for name, value in properties.items():
        out += name.encode() + b"\0" + _variant(value)
    out += _compressed_int(len(children))
    for child in children:
        out += write_tree(*child)
    return out


def vexo_state(parameters):
    """A Vexo state setting the given parameters (ID to plain value); the others keep defaults."""
    children = [("PARAM", {"id": pid, "value": float(value)}) for pid, value in parameters.items()]
    return write_tree("Vexo", {"Current_Selected_Preset": "Default", "Preset_Has_Been_Modified": False}, children)


def state_with_model(document_bytes, name, rate, preset="Mine", parameters=None):
    """A Vexo state carrying a user's model document, as the plug-in saves one: compressed, in the
    framework's base-64 text, with its name and rate; the given parameters (ID to plain value) set,
    the others at their defaults."""
    model = ("UserModel", {"name": name, "sampleRate": float(rate),
                           "document": state_string(zlib.compress(document_bytes, 9))})
    children = [("PARAM", {"id": pid, "value": float(value)}) for pid, value in (parameters or {}).items()]
    return write_tree("Vexo", {"Current_Selected_Preset": preset, "Preset_Has_Been_Modified": False}, children + [model])


class _Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, n):
        chunk = self.data[self.at:self.at + n]
        if len(chunk) != n:
            raise ValueError("the state ends early")
        self.at += n
        return chunk

    def string(self):
        end = self.data.index(b"\0", self.at)
        text = self.data[self.at:end].decode()
        self.at = end + 1
        return text

    def compressed_int(self):
        head = self.take(1)[0]
        magnitude = int.from_bytes(self.take(head & 0x7F), "little")
        return -magnitude if head & 0x80 else magnitude

    def variant(self):
        payload = self.take(self.compressed_int())
        marker, body = payload[0], payload[1:]
        if marker == _DOUBLE:
            return struct.unpack("<d", body)[0]
        if marker in (_BOOL_TRUE, _BOOL_FALSE):
            return marker == _BOOL_TRUE
        if marker == _STRING:
            return body.rstrip(b"\0").decode()
        return body

    def tree(self):
        tree_type = self.string()
        properties = {self.string(): self.variant() for _ in range(self.compressed_int())}
        children = [self.tree() for _ in range(self.compressed_int())]
        return tree_type, properties, children


def user_model(data):
    """The user's model a saved Vexo state carries, as (name, rate, document bytes); None without one."""
    _, _, children = _Reader(data).tree()
    for kind, properties, _ in children:
        if kind == "UserModel":
            return (properties["name"], float(properties["sampleRate"]),
                    zlib.decompress(state_bytes(properties["document"])))
    return None


def parameter_values(data):
    """The plain parameter values (ID to value) in a saved Vexo state. The framework leaves out the
    value of a parameter that a restored state did not mention and that stayed at its default."""
    _, _, children = _Reader(data).tree()
    return {p["id"]: float(p["value"]) for kind, p, _ in children if kind == "PARAM" and "value" in p}
