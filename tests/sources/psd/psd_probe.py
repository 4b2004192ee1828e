"""Reads a PSD with psd-tools and prints what the tests compare, as JSON."""
import json
import sys

from psd_tools import PSDImage


def samples(array, depth):
    if depth == 32:
        return [round(float(v), 6) for v in array.flatten()]
    scale = (1 << depth) - 1
    return [int(round(float(v) * scale)) for v in array.flatten()]


def main(path):
    psd = PSDImage.open(path)
    xmp = psd.image_resources.get_data(1060)
    report = {
        "width": psd.width,
        "height": psd.height,
        "depth": psd.depth,
        "channels": psd.channels,
        "xmp": xmp.decode("utf-8") if isinstance(xmp, bytes) else str(xmp),
        "composite": samples(psd.numpy(), psd.depth),
        "layers": [],
    }
    for layer in psd:
        report["layers"].append({
            "name": layer.name,
            "bbox": list(layer.bbox),
            "channel_ids": [int(c.id) for c in layer._record.channel_info],
            "compression": [int(c.compression) for c in layer._channels],
            "pixels": samples(layer.numpy(), psd.depth),
        })
    json.dump(report, sys.stdout, ensure_ascii=True)


if __name__ == "__main__":
    main(sys.argv[1])
