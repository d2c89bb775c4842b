"""A short tour of velmorpy: the message bus and the byte-field helpers every MapGIS
reader is built on, and the colour library and projections where they are installed."""
import velmorpy


def show_progress(message):
    print(f"  progress {message['index'] + 1}/{message['count']}")


def main():
    print(f"velmorpy {velmorpy.__version__}")

    bus = velmorpy.Messenger()
    bus.subscribe("progress", show_progress)
    for index in range(3):
        bus.publish("progress", {"index": index, "count": 3})

    field = "测试".encode("gb2312") + b"\xa1\xa1\x00stale"
    print("text field:", repr(velmorpy.VelmorBase.bytesToStr(field)))
    print("code field:", velmorpy.VelmorBase.bytesInteger(b"\x07"))

    if hasattr(velmorpy, "MapGisColorLib"):
        colours = velmorpy.MapGisColorLib()
        print(f"colour library: {colours.PcolorLibFile} ({colours.count} colours), colour 1 = {colours.HEX(1)}")

    if hasattr(velmorpy, "Projection"):
        projection = velmorpy.Projection
        print("Beijing in Gauss-Krüger:", projection.gaussKruger(longitude=116.3913112879, latitude=39.9055966108))
        print("Xi'an to Beijing:", projection.geodesics((108.9423662424, 34.2610116842), (116.3913112879, 39.9055966108)), "m")


if __name__ == "__main__":
    main()
