/*
 * libddt: the device description table.
 *
 * The host program owns a tagDeviceDescription and asks the library to fill
 * it for its board:
 *
 *     tagDeviceDescription tDD;
 *     if (ORVIKS_DDT_GetDeviceDescriptionByID(&tDD, nBoardID) == 0) ...
 *
 * The library keeps no state, allocates nothing, holds no pointer to a record
 * after a call returns and takes no lock: calls on different records may run
 * in several threads at once; two threads must not fill the same record.
 *
 * Files the library reads (each opened and closed within one call):
 *   "/custom/info/custominfo.ini"  section "Device", item "DeviceModel":
 *                                  a customer's model name;
 *   "/usr/local/etc/config.ini"    section "CGI", items "bSupportCGI" and
 *                                  "DeviceModel": a model name override;
 * and it tests for the existence of "/usr/lib/libplinkmobile.so" and
 * "/usr/lib/libqxmobile.so", which choose the suffix of built-in names.
 * Only a regular file of at most 1 MiB (1048576 bytes) is read: anything
 * else at those paths (a FIFO, a device or a link to one, a larger file)
 * counts as missing, so a lookup never waits on a file and never reads
 * without bound.
 *
 * The host must define QXSys_GetSensorType_EX (below); the library takes it
 * from the process when it is loaded.
 *
 * The record, the ORVIKS_DDT_ entry points and the version data can be used
 * from C; the builders, ChkCusInfo and DumpDeviceInfo have C++ names.
 */
#ifndef DDT_H
#define DDT_H

#include <stddef.h>
#include <stdint.h>

/* What the library exports; everything else in it stays hidden. */
#define DDT_API __attribute__((visibility("default")))

/*
 * One board's identity and capabilities. The host reads the fields directly,
 * so the layout (order, widths, no gaps, 436 bytes on 32- and 64-bit builds)
 * is part of the interface. The library stores the codes and never interprets
 * them. The field names are also the labels of DumpDeviceInfo.
 */
typedef struct tagDeviceDescription {
  uint32_t BoardID;       /* board the record was built for */
  char BoardTypeName[32]; /* model name, NUL-terminated */
  unsigned char bytVideoStreamFormatCap[32];
  unsigned char bytAudioStreamFormatCap[32];
  unsigned char bytVideoSteamType[32];
  /* 32-bit words despite the byt prefix. */
  uint32_t bytMainVideoSreamResolutionCap[32];
  uint32_t bytSubVideoSreamResolutionCap[32];
  unsigned char bytCoreFileType;
  unsigned char bytDecChannels;
  unsigned char bytAudioInChannels;
  unsigned char bytVideoInChannels;
  unsigned char bytAudioOutChannels;
  unsigned char bytVoiceInChannels;
  unsigned char bytSpotOutChannles;
  unsigned char bytLoopBackOutChannels;
  unsigned char bytReserved0; /* always 0; not dumped */
  unsigned char bytAlarmInChannels;
  unsigned char bytAlarmOutChannels;
  unsigned char bytRS422Channels[4];
  unsigned char bytRS232Channels[4];
  unsigned char bytRS485Channels[4];
  unsigned char bytVGAChannels;
  unsigned char bytUSBChannels;
  unsigned char bytCVBSPorts;
  unsigned char bytSVideoPorts;
  unsigned char bytIDEType;
  unsigned char bytMaxDiskNums;
  unsigned char bytAimDetectSupport;
  unsigned char bytMotionDetectSupport;
  unsigned char bytMosaicSupport;
  uint32_t dwReserved1; /* dwReserved1..4: always 0 */
  uint32_t dwReserved2;
  uint32_t dwReserved3;
  uint32_t dwReserved4;
} tagDeviceDescription;

#ifdef __cplusplus
#define DDT_STATIC_ASSERT(cond, what) static_assert(cond, what)
#else
#define DDT_STATIC_ASSERT(cond, what) _Static_assert(cond, what)
#endif

#define DDT_AT(field, offset) \
  DDT_STATIC_ASSERT(offsetof(tagDeviceDescription, field) == (offset), #field " moved")
DDT_STATIC_ASSERT(sizeof(tagDeviceDescription) == 436, "tagDeviceDescription must be 436 bytes");
DDT_AT(BoardID, 0);
DDT_AT(BoardTypeName, 4);
DDT_AT(bytVideoStreamFormatCap, 36);
DDT_AT(bytAudioStreamFormatCap, 68);
DDT_AT(bytVideoSteamType, 100);
DDT_AT(bytMainVideoSreamResolutionCap, 132);
DDT_AT(bytSubVideoSreamResolutionCap, 260);
DDT_AT(bytCoreFileType, 388);
DDT_AT(bytDecChannels, 389);
DDT_AT(bytAudioInChannels, 390);
DDT_AT(bytVideoInChannels, 391);
DDT_AT(bytAudioOutChannels, 392);
DDT_AT(bytVoiceInChannels, 393);
DDT_AT(bytSpotOutChannles, 394);
DDT_AT(bytLoopBackOutChannels, 395);
DDT_AT(bytReserved0, 396);
DDT_AT(bytAlarmInChannels, 397);
DDT_AT(bytAlarmOutChannels, 398);
DDT_AT(bytRS422Channels, 399);
DDT_AT(bytRS232Channels, 403);
DDT_AT(bytRS485Channels, 407);
DDT_AT(bytVGAChannels, 411);
DDT_AT(bytUSBChannels, 412);
DDT_AT(bytCVBSPorts, 413);
DDT_AT(bytSVideoPorts, 414);
DDT_AT(bytIDEType, 415);
DDT_AT(bytMaxDiskNums, 416);
DDT_AT(bytAimDetectSupport, 417);
DDT_AT(bytMotionDetectSupport, 418);
DDT_AT(bytMosaicSupport, 419);
DDT_AT(dwReserved1, 420);
DDT_AT(dwReserved2, 424);
DDT_AT(dwReserved3, 428);
DDT_AT(dwReserved4, 432);
#undef DDT_AT
#undef DDT_STATIC_ASSERT

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Fills *pDD for board nBoardID. Result: 0 success; -2 pDD is null or
 * nBoardID is 0; -3 no board has that id. On -2 and -3 nothing is written.
 * The record is not cleared first; the build overwrites every field except
 * the bytes of BoardTypeName behind the name's NUL.
 */
DDT_API int ORVIKS_DDT_GetDeviceDescriptionByID(tagDeviceDescription* pDD, unsigned int nBoardID);

/* Not provided: always -4. The arguments are ignored. */
DDT_API int ORVIKS_DDT_GetDeviceDescriptionByName(tagDeviceDescription* pDD, const char* pszName);

/* The enumeration is not provided: Start and Stop do nothing, the step
 * answers -4. Any arguments are ignored. */
DDT_API void ORVIKS_DDT_EnumDeviceDescriptionTableStart(void);
DDT_API int ORVIKS_DDT_EnumDeviceDescripiontTable(tagDeviceDescription* pDD, unsigned int nIndex);
DDT_API void ORVIKS_DDT_EnumDeviceDescriptionTableStop(void);

/* Build texts: "1.0.0.941 Build Jan 31 2018" and "Build-1_0_0-333-svn111". */
DDT_API extern const char szVersion_DDT_20080603[28];
DDT_API extern const char* Ovinta__version_ddt;

/*
 * Defined by the host, called by the library: stores the camera's sensor type
 * into *pnSensorType (the result is not used). The library sets *pnSensorType
 * to 0 before the call, so a host that stores nothing gets the names of
 * "other" sensor types. Called only while a record is built, at most once per
 * build, only for boards whose name depends on the sensor and only when no
 * customer name was found. Declared with
 * default visibility so that a host built with hidden symbols still exports
 * its definition.
 */
DDT_API int QXSys_GetSensorType_EX(int* pnSensorType);

#ifdef __cplusplus
}

/* Prints *pDD to standard output in the fixed dump layout. pDD must not be
 * null. */
DDT_API void DumpDeviceInfo(tagDeviceDescription* pDD);

/*
 * Copies the customer's model name (item "DeviceModel" of section "Device" in
 * "/custom/info/custominfo.ini", line feed included) with its NUL into
 * pszName and answers 0. Answers -1, pszName untouched, when the file or item
 * is missing, the value is empty or longer than 25 characters. pszName must
 * hold 26 bytes; nothing past the NUL is written.
 */
DDT_API int ChkCusInfo(char* pszName);

/*
 * The board builders. Each fills *pDD for its board: BoardID = nBoardID as
 * given (not checked), the model name, then every capability field. Always
 * answers 0; pDD must not be null. The model name is, in order of
 * precedence: "DeviceModel" of section "CGI" in "/usr/local/etc/config.ini"
 * when its "bSupportCGI" is non-zero (not for the two Hi3516E boards); the
 * customer's name (ChkCusInfo); the board's built-in name, whose suffix may
 * depend on the mobile libraries present and on the sensor type.
 * Lookup messages ("Not Found <section> or <item>") go to standard output.
 */
DDT_API int BuildDeviceDescriptionByID_Goke_R210(tagDeviceDescription* pDD, unsigned long nBoardID);
DDT_API int BuildDeviceDescriptionByID_Goke_R110(tagDeviceDescription* pDD, unsigned long nBoardID);
/* VUK-R310 (with its suffix) for every sensor type, not only type 6. */
DDT_API int BuildDeviceDescriptionByID_Goke_R310(tagDeviceDescription* pDD, unsigned long nBoardID);
DDT_API int BuildDeviceDescriptionByID_Goke_R131(tagDeviceDescription* pDD, unsigned long nBoardID);
DDT_API int BuildDeviceDescriptionByID_Goke_R132(tagDeviceDescription* pDD, unsigned long nBoardID);
DDT_API int BuildDeviceDescriptionByID_Goke_S130(tagDeviceDescription* pDD, unsigned long nBoardID);
DDT_API int BuildDeviceDescriptionByID_Goke_R213(tagDeviceDescription* pDD, unsigned long nBoardID);
DDT_API int BuildDeviceDescriptionByID_Goke_R110_WIFI(tagDeviceDescription* pDD,
                                                      unsigned long nBoardID);
DDT_API int BuildDeviceDescriptionByID_Goke_R311(tagDeviceDescription* pDD, unsigned long nBoardID);
DDT_API int BuildDeviceDescriptionByID_Goke_R331(tagDeviceDescription* pDD, unsigned long nBoardID);
DDT_API int BuildDeviceDescriptionByID_Goke_R330(tagDeviceDescription* pDD, unsigned long nBoardID);
DDT_API int BuildDeviceDescriptionByID_Goke_R210_T3(tagDeviceDescription* pDD,
                                                    unsigned long nBoardID);
DDT_API int BuildDeviceDescriptionByID_Goke_R212(tagDeviceDescription* pDD, unsigned long nBoardID);
DDT_API int BuildDeviceDescriptionByID_Goke_R133(tagDeviceDescription* pDD, unsigned long nBoardID);
DDT_API int BuildDeviceDescriptionByID_Goke_R410_AF(tagDeviceDescription* pDD,
                                                    unsigned long nBoardID);
DDT_API int BuildDeviceDescriptionByID_Goke_R431_AF(tagDeviceDescription* pDD,
                                                    unsigned long nBoardID);
DDT_API int BuildDeviceDescriptionByID_Goke_R430_AF(tagDeviceDescription* pDD,
                                                    unsigned long nBoardID);
DDT_API int BuildDeviceDescriptionByID_Goke_R130(tagDeviceDescription* pDD, unsigned long nBoardID);
DDT_API int BuildDeviceDescriptionByID_Goke_R211(tagDeviceDescription* pDD, unsigned long nBoardID);
DDT_API int BuildDeviceDescriptionByID_Goke_R131_EAF(tagDeviceDescription* pDD,
                                                     unsigned long nBoardID);
DDT_API int BuildDeviceDescriptionByID_Goke_R211_EAF(tagDeviceDescription* pDD,
                                                     unsigned long nBoardID);
DDT_API int BuildDeviceDescriptionByID_Goke_R210_T3_EAF(tagDeviceDescription* pDD,
                                                        unsigned long nBoardID);
DDT_API int BuildDeviceDescriptionByID_Goke_R212_T(tagDeviceDescription* pDD,
                                                   unsigned long nBoardID);
DDT_API int BuildDeviceDescriptionByID_Goke_R450_T3_AF(tagDeviceDescription* pDD,
                                                       unsigned long nBoardID);
DDT_API int BuildDeviceDescriptionByID_Goke_S210(tagDeviceDescription* pDD, unsigned long nBoardID);
DDT_API int BuildDeviceDescriptionByID_Hi3518EV2_S131(tagDeviceDescription* pDD,
                                                      unsigned long nBoardID);
DDT_API int BuildDeviceDescriptionByID_Hi3518EV2_S211(tagDeviceDescription* pDD,
                                                      unsigned long nBoardID);
DDT_API int BuildDeviceDescriptionByID_Hi3516E_F22_1080P(tagDeviceDescription* pDD,
                                                         unsigned long nBoardID);
DDT_API int BuildDeviceDescriptionByID_Hi3516E_IMX307_1080P(tagDeviceDescription* pDD,
                                                            unsigned long nBoardID);
/* In no lookup row: reachable only by this direct call. */
DDT_API int BuildDeviceDescriptionByID_Goke_R112(tagDeviceDescription* pDD, unsigned long nBoardID);

#endif /* __cplusplus */

#endif /* DDT_H */
