#!/usr/bin/env python3
"""Writes the expected dumps of the 30 board builders, one file each.

The boards below are typed from the board table of the design notes, not
taken from the library, so that the tests compare two independent accounts.
Conditions: no /custom/info/custominfo.ini, no /usr/local/etc/config.ini,
neither mobile library, sensor type 0 (an "other" type for every board that
asks). Each board is built with its own id; Goke_R112, which has none, with 0.

Run from this directory: python3 make_golden.py
"""

# Values of board 0x201a; the rows give only what differs.
BASE = {
    "video_format": 2, "audio_format": 12, "stream_type": 3,
    "core": 1, "dec": 1, "audio_in": 1, "video_in": 1, "audio_out": 1, "voice_in": 1,
    "spot_out": 0, "loopback": 0, "alarm_in": 0, "alarm_out": 0,
    "rs422": 128, "rs232": 130, "rs485": 0,
    "vga": 0, "usb": 0, "cvbs": 1, "svideo": 0, "ide": 4, "disks": 0,
    "aim": 0, "motion": 1, "mosaic": 132,
}

AF = {"rs422": 129}
ALARM = {"alarm_in": 2, "alarm_out": 1}
HI3516E = {"audio_format": 4, "disks": 1, "mosaic": 130}

# builder suffix, board id, name with nothing installed and sensor type 0,
# main, sub, differences
BOARDS = [
    ("Goke_R210", 0x201a, "VUK-R210", 0x4400, 0x2000a, {}),
    ("Goke_R110", 0x201f, "VUK-R111", 0x400, 0x2000a, {}),
    ("Goke_R310", 0x202f, "VUK-R310", 0x400, 0x20002, {}),
    ("Goke_R131", 0x2020, "VUK-R131", 0xc00, 0x2000a, {}),
    ("Goke_R132", 0x2021, "VUK-R132", 0xc00, 0x2000a, {}),
    ("Goke_S130", 0x2022, "VUK-S130", 0xc00, 0x2000a, {}),
    ("Goke_R213", 0x202a, "VUK-R213", 0x4400, 0x2000a, {}),
    ("Goke_R110_WIFI", 0x202b, "VUK-R111", 0x400, 0x20002, {}),
    ("Goke_R311", 0x202c, "VUK-R311", 0x400, 0x2000a, ALARM),
    ("Goke_R331", 0x202d, "VUK-R331", 0xc00, 0x2000a, ALARM),
    ("Goke_R330", 0x2030, "VUK-R330", 0xc00, 0x20002, {}),
    ("Goke_R210_T3", 0x2032, "VUK-R210-T3", 0x4400, 0x2000a, {}),
    ("Goke_R212", 0x2033, "VUK-R212", 0x4400, 0x2000a, {}),
    ("Goke_R133", 0x2034, "VUK-R133", 0xc00, 0x2000a, {}),
    ("Goke_R410_AF", 0x2035, "VUK-R411-AF", 0x400, 0x20002, AF),
    ("Goke_R431_AF", 0x2037, "VUK-R431-AF", 0xc00, 0x2000a, AF),
    ("Goke_R430_AF", 0x2036, "VUK-R430-AF", 0xc00, 0x2000a, AF),
    ("Goke_R130", 0x2038, "VUK-R130", 0xc00, 0x2000a, {}),
    ("Goke_R211", 0x2039, "VUK-R211", 0x4400, 0x2000a, {}),
    ("Goke_R131_EAF", 0x203a, "VUK-R131-EAF", 0xc00, 0x2000a, {}),
    ("Goke_R211_EAF", 0x203b, "VUK-R211-EAF", 0x4400, 0x2000a, {}),
    ("Goke_R210_T3_EAF", 0x203c, "VUK-R210-T3-EAF", 0x4400, 0x2000a, {}),
    ("Goke_R212_T", 0x2045, "VUK-R212", 0x4400, 0x2000a, {}),
    ("Goke_R450_T3_AF", 0x2047, "VUK-R450-T3-AF", 0x4400, 0x2000a, AF),
    ("Goke_S210", 0x2048, "VUK-S210", 0x4c00, 0x2000a, {}),
    ("Hi3518EV2_S131", 0x2052, "VUK-S131", 0xc00, 0x2000a, {"cvbs": 0}),
    ("Hi3518EV2_S211", 0x2053, "VUK-S211", 0x4c00, 0x2000a, {}),
    ("Hi3516E_F22_1080P", 0x205e, "VUK-S511", 0x4c00, 0x20048, HI3516E),
    ("Hi3516E_IMX307_1080P", 0x205f, "VUK-S510", 0x4c00, 0x20048, HI3516E),
    ("Goke_R112", 0, "VUK-R112", 0x400, 0x2000a, {}),
]

RULE = "+" * 76


def array_line(first, count):
    return "".join("%d " % v for v in [first] + [0] * (count - 1))


def dump(board_id, name, main, sub, diff):
    v = dict(BASE, **diff)
    lines = [
        "",
        RULE,
        "++++++" + " " * 25 + "Device Info Dump" + " " * 23 + "++++++",
        RULE,
        "BoardID = 0x%x" % board_id,
        "BoardTypeName = %s" % name,
        "bytVideoStreamFormatCap:", array_line(v["video_format"], 32),
        "bytAudioStreamFormatCap:", array_line(v["audio_format"], 32),
        "bytVideoSteamType:", array_line(v["stream_type"], 32),
        "bytMainVideoSreamResolutionCap:", array_line(main, 32),
        "bytSubVideoSreamResolutionCap:", array_line(sub, 32),
        "bytCoreFileType = %d" % v["core"],
        "bytDecChannels = %d" % v["dec"],
        "bytAudioInChannels = %d" % v["audio_in"],
        "bytVideoInChannels = %d" % v["video_in"],
        "bytAudioOutChannels = %d" % v["audio_out"],
        "bytVoiceInChannels = %d" % v["voice_in"],
        "bytSpotOutChannles = %d" % v["spot_out"],
        "bytLoopBackOutChannels = %d" % v["loopback"],
        "bytAlarmInChannels = %d" % v["alarm_in"],
        "bytAlarmOutChannels =%d" % v["alarm_out"],
        "bytRS422Channels:", array_line(v["rs422"], 4),
        "bytRS232Channels:", array_line(v["rs232"], 4),
        "bytRS485Channels:", array_line(v["rs485"], 4),
        "bytVGAChannels = %d" % v["vga"],
        "bytUSBChannels = %d" % v["usb"],
        "bytCVBSPorts = %d" % v["cvbs"],
        "bytSVideoPorts = %d" % v["svideo"],
        "bytIDEType = %d" % v["ide"],
        "bytMaxDiskNums = %d" % v["disks"],
        "bytAimDetectSupport = %d" % v["aim"],
        "bytMotionDetectSupport = %d" % v["motion"],
        "bytMosaicSupport = %d" % v["mosaic"],
        "dwReserved1 = 0",
        "dwReserved2 = 0",
        "dwReserved3 = 0",
        "dwReserved4 = 0",
        RULE,
        "++++++" + " " * 24 + "End" + " " * 37 + "++++++",
        RULE,
    ]
    assert all(len(l) == 76 for l in lines[1:4] + lines[-3:])
    return "\n".join(lines) + "\n"


def main():
    assert len(BOARDS) == 30
    for suffix, board_id, name, main_res, sub_res, diff in BOARDS:
        with open(suffix + ".txt", "w") as f:
            f.write(dump(board_id, name, main_res, sub_res, diff))


if __name__ == "__main__":
    main()
