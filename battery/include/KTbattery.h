/*
 * KTbattery: battery information library.
 *
 * Every export reads the batteries afresh through the kernel's power-supply
 * class (/sys/class/power_supply, or the folder named by the environment
 * variable KTBATTERY_SYSFS) and keeps no state between calls, so any export
 * may run on several threads at once. (C++ callers that make several calls
 * for one moment can have them share one reading: KTbattery_snapshot.h.)
 *
 * Records are packed and little-endian; the caller owns every record and
 * every out-argument. Battery index 0 is the first battery, 1 the second.
 *
 * A counted string[N] is N + 1 bytes: a length byte (0..N) and N bytes of
 * Windows-1251 text; the bytes after the length carry no meaning.
 *
 * Results are 0 for success or one of the KT_E_* codes below; a call keeps
 * the code of the last step that failed.
 *
 * Units follow what the kernel's driver reports. Capacities are mWh for a
 * battery that gives energy_full_design or energy_full (a lone energy_now
 * does not count), or charge_full* with a design voltage (µAh × V);
 * any other battery with a charge or a percentage is relative: design and
 * full capacity 100, RelativeCapacity 1. Status.Capacity is always in the
 * unit of DesignedCapacity (from capacity × full / 100 when the driver gives
 * only a percentage for the remaining charge). Status.Rate is the driver's
 * power_now, where 0 means no draw; only without a usable power_now is it
 * current × voltage; a relative battery has no rate (0). Texts are
 * Windows-1251, with '?' for every character the code page lacks and for
 * every control character.
 */
#ifndef KTBATTERY_H
#define KTBATTERY_H

#include <stddef.h>
#include <stdint.h>

#if defined(KTBATTERY_BUILD)
#define KT_API __attribute__((visibility("default")))
#else
#define KT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. KT_GetErrorCode turns them into their texts. */
enum {
    KT_OK = 0,
    KT_E_NOT_PRESENT = -1,      /* "Battery not present" */
    KT_E_CHEMISTRY = -2,        /* "Can't recognize battery's chemistry" */
    KT_E_HANDLE = -3,           /* "There is error during handle battery" */
    KT_E_IO = -4,               /* "I/O Error" */
    KT_E_VOLTAGE = -5,          /* "Can't get battery voltage" */
    KT_E_UNIQUE_ID = -6,        /* "Can't get battery Unique ID" */
    KT_E_SERIAL = -7,           /* "Can't get battery Serial Number" */
    KT_E_TEMPERATURE = -8,      /* "Can't get battery Temperature" */
    KT_E_MANUFACTURE_DATE = -9, /* "Can't get battery Manufacture Date" */
    KT_E_TOTAL_TIME = -10       /* "Can't calculate Total Time" */
};

/* Power-state flags of TBatteryStatus.PowerState. */
enum {
    KT_POWER_ON_LINE = 0x1,     /* the AC adapter is online */
    KT_POWER_DISCHARGING = 0x2,
    KT_POWER_CHARGING = 0x4,
    KT_POWER_CRITICAL = 0x8
};

#pragma pack(push, 1)

typedef struct TBatteryStatus {
    uint32_t PowerState; /* KT_POWER_* flags */
    uint32_t Capacity;   /* remaining capacity, unit of DesignedCapacity */
    int32_t Rate;        /* mW, negative while discharging; 0 for relative batteries */
    uint32_t Voltage;    /* present voltage, mV; 0 when unknown */
} TBatteryStatus;

typedef struct TBatteryManDate {
    uint8_t Day;
    uint8_t Month;
    uint16_t Year;
} TBatteryManDate;

typedef struct TBatteryInfo {
    uint8_t Present;            /* 1 when the battery answered the tag request */
    uint8_t CanForceDischarge;  /* the kernel offers "force-discharge" */
    uint8_t CanForceCharge;     /* the kernel offers "auto" */
    uint8_t RelativeCapacity;   /* capacities and rate are percent, not mWh and mW */
    uint8_t CellCount;          /* estimated cells; 255 unknown */
    uint32_t Temperature;       /* tenths of a kelvin; 0xFFFFFFFF unknown */
    int32_t DesignedVoltage;    /* nominal pack voltage, mV; -1 unknown */
    uint32_t DesignedCapacity;  /* mWh, or percent when RelativeCapacity */
    uint32_t FullChargedCapacity; /* same unit */
    uint32_t CycleCount;
    TBatteryStatus Status;
    TBatteryManDate ManufactureDate;
    uint8_t DeviceName[129];       /* counted string[128] */
    uint8_t ManufacturerName[129]; /* counted string[128] */
    uint8_t SerialNumber[129];     /* counted string[128] */
    uint8_t UniqueID[129];         /* counted string[128] */
    uint8_t Chemistry[65];         /* counted string[64], "Lithium Ion" ... */
} TBatteryInfo;

typedef struct TDllInfo {
    uint8_t Version[17];     /* counted string[16] */
    uint8_t Author[33];      /* counted string[32] */
    uint8_t Date[17];        /* counted string[16] */
    uint8_t OS[65];          /* counted string[64] */
    uint8_t Description[65]; /* counted string[64] */
} TDllInfo;

#pragma pack(pop)

#if defined(__cplusplus)
#define KT_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define KT_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

KT_STATIC_ASSERT(sizeof(TBatteryStatus) == 16, "TBatteryStatus size");
KT_STATIC_ASSERT(offsetof(TBatteryStatus, Capacity) == 4, "TBatteryStatus.Capacity");
KT_STATIC_ASSERT(offsetof(TBatteryStatus, Rate) == 8, "TBatteryStatus.Rate");
KT_STATIC_ASSERT(offsetof(TBatteryStatus, Voltage) == 12, "TBatteryStatus.Voltage");
KT_STATIC_ASSERT(sizeof(TBatteryManDate) == 4, "TBatteryManDate size");
KT_STATIC_ASSERT(offsetof(TBatteryManDate, Month) == 1, "TBatteryManDate.Month");
KT_STATIC_ASSERT(offsetof(TBatteryManDate, Year) == 2, "TBatteryManDate.Year");
KT_STATIC_ASSERT(sizeof(TBatteryInfo) == 626, "TBatteryInfo size");
KT_STATIC_ASSERT(offsetof(TBatteryInfo, CanForceDischarge) == 1, "CanForceDischarge");
KT_STATIC_ASSERT(offsetof(TBatteryInfo, CanForceCharge) == 2, "CanForceCharge");
KT_STATIC_ASSERT(offsetof(TBatteryInfo, RelativeCapacity) == 3, "RelativeCapacity");
KT_STATIC_ASSERT(offsetof(TBatteryInfo, CellCount) == 4, "CellCount");
KT_STATIC_ASSERT(offsetof(TBatteryInfo, Temperature) == 5, "Temperature");
KT_STATIC_ASSERT(offsetof(TBatteryInfo, DesignedVoltage) == 9, "DesignedVoltage");
KT_STATIC_ASSERT(offsetof(TBatteryInfo, DesignedCapacity) == 13, "DesignedCapacity");
KT_STATIC_ASSERT(offsetof(TBatteryInfo, FullChargedCapacity) == 17, "FullChargedCapacity");
KT_STATIC_ASSERT(offsetof(TBatteryInfo, CycleCount) == 21, "CycleCount");
KT_STATIC_ASSERT(offsetof(TBatteryInfo, Status) == 25, "Status");
KT_STATIC_ASSERT(offsetof(TBatteryInfo, ManufactureDate) == 41, "ManufactureDate");
KT_STATIC_ASSERT(offsetof(TBatteryInfo, DeviceName) == 45, "DeviceName");
KT_STATIC_ASSERT(offsetof(TBatteryInfo, ManufacturerName) == 174, "ManufacturerName");
KT_STATIC_ASSERT(offsetof(TBatteryInfo, SerialNumber) == 303, "SerialNumber");
KT_STATIC_ASSERT(offsetof(TBatteryInfo, UniqueID) == 432, "UniqueID");
KT_STATIC_ASSERT(offsetof(TBatteryInfo, Chemistry) == 561, "Chemistry");
KT_STATIC_ASSERT(sizeof(TDllInfo) == 197, "TDllInfo size");
KT_STATIC_ASSERT(offsetof(TDllInfo, Author) == 17, "TDllInfo.Author");
KT_STATIC_ASSERT(offsetof(TDllInfo, Date) == 50, "TDllInfo.Date");
KT_STATIC_ASSERT(offsetof(TDllInfo, OS) == 67, "TDllInfo.OS");
KT_STATIC_ASSERT(offsetof(TDllInfo, Description) == 132, "TDllInfo.Description");

/* Total running time from full to empty, estimated from the elapsed time and
 * the charge left. *TotalMs is -1 when there is no estimate. */
KT_API int32_t KT_CalculateResultTime(uint32_t ElapsedMs, int32_t* TotalMs);
/* Charge in percent with its fraction; 255.0 unknown. */
KT_API int32_t KT_GetBatteryLifePercentEx(uint8_t Index, float* Percent);
/* Charge in whole percent (may exceed 100); 255 unknown. */
KT_API int32_t KT_GetBatteryLifePercent(uint8_t Index, uint8_t* Percent);
/* Design capacity in mAh; 0 unknown. */
KT_API int32_t KT_GetBatteryDesCapacity(uint8_t Index, uint16_t* Capacity);
/* Nominal pack voltage in mV; -1 unknown. */
KT_API int32_t KT_GetBatteryDesVoltage(uint8_t Index, int32_t* Millivolts);
/* Estimated number of cells; 255 unknown. */
KT_API int32_t KT_GetBatteryCellCount(uint8_t Index, uint8_t* Cells);
/* Date of manufacture; left unchanged when unknown. */
KT_API int32_t KT_GetBatteryManDate(uint8_t Index, TBatteryManDate* Date);
KT_API int32_t KT_GetBatteryStatus(uint8_t Index, TBatteryStatus* Status);
/* Let the battery charge again (charge_behaviour "auto"). */
KT_API int32_t KT_SetBatteryCharge(uint8_t Index);
/* Discharge the battery although the AC adapter is online
 * (charge_behaviour "force-discharge"). */
KT_API int32_t KT_SetBatteryDischarge(uint8_t Index);
/* Tenths of a kelvin; 0xFFFFFFFF unknown. */
KT_API int32_t KT_GetBatteryTemperature(uint8_t Index, uint32_t* Temperature);
/* Counted string[255] (256 bytes); left unchanged when unknown. */
KT_API int32_t KT_GetBatteryUID(uint8_t Index, uint8_t* Text);
KT_API int32_t KT_GetBatteryInfo(uint8_t Index, TBatteryInfo* Info);
KT_API int32_t KT_GetBatteryPresence(uint8_t Index, uint8_t* Present);
KT_API int32_t KT_GetDllInfo(TDllInfo* Info);
/* Counted string[255] (256 bytes) with the text of Code. */
KT_API void KT_GetErrorCode(uint8_t* Text, int32_t Code);

#ifdef __cplusplus
}
#endif

#endif /* KTBATTERY_H */
