[VyArcHdr]
FileType=Vaskora Project
FileVersion=3
ToolVersion=2.0
FileName=x.vkp
FileDate=01.02.2026 10:00:00
CheckSum=0
DataCrypt=0

[Device]
DeviceCode=Q90P-1
DeviceType=3
Name=Café #1

[Device\Entries]
PArA_SetP_SP1=12.5
node=A
node=B

