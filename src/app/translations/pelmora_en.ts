<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ko_KR">
<context>
    <name>BatchJob</name>
    <message>
        <source>모든 파일 변환이 완료되었습니다.</source>
        <translation>All files have been converted.</translation>
    </message>
    <message>
        <source>사용자가 변환을 중지했습니다.</source>
        <translation>The conversion was stopped by the user.</translation>
    </message>
    <message>
        <source>전체 %1개 중 %2개 변환, %3개 실패, %4개 건너뜀</source>
        <translation>%2 of %1 files converted, %3 failed, %4 skipped</translation>
    </message>
</context>
<context>
    <name>CullFilterBar</name>
    <message>
        <source>빨강</source>
        <translation>Red</translation>
    </message>
    <message>
        <source>노랑</source>
        <translation>Yellow</translation>
    </message>
    <message>
        <source>초록</source>
        <translation>Green</translation>
    </message>
    <message>
        <source>파랑</source>
        <translation>Blue</translation>
    </message>
    <message>
        <source>보라</source>
        <translation>Purple</translation>
    </message>
    <message>
        <source>모든 별점</source>
        <translation>Any rating</translation>
    </message>
    <message>
        <source> 이상</source>
        <translation> or more</translation>
    </message>
    <message>
        <source>거부 숨기기</source>
        <translation>Hide rejects</translation>
    </message>
    <message>
        <source>모든 파일</source>
        <translation>All files</translation>
    </message>
    <message>
        <source>기타</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>파일 이름</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>RAW+JPG 묶어 보기</source>
        <translation>RAW+JPG as one</translation>
    </message>
    <message>
        <source>이름순</source>
        <translation>By name</translation>
    </message>
    <message>
        <source>촬영 시간순</source>
        <translation>By capture time</translation>
    </message>
    <message>
        <source>별점순</source>
        <translation>By rating</translation>
    </message>
    <message>
        <source>크기순</source>
        <translation>By size</translation>
    </message>
    <message>
        <source>보이는 사진 모두 선택</source>
        <translation>Select all shown</translation>
    </message>
    <message>
        <source>%1 / %2장</source>
        <translation>%1 of %2</translation>
    </message>
</context>
<context>
    <name>DecisionActions</name>
    <message>
        <source>별 없음</source>
        <translation>No stars</translation>
    </message>
    <message>
        <source>★</source>
        <translation>★</translation>
    </message>
    <message>
        <source>★★</source>
        <translation>★★</translation>
    </message>
    <message>
        <source>★★★</source>
        <translation>★★★</translation>
    </message>
    <message>
        <source>★★★★</source>
        <translation>★★★★</translation>
    </message>
    <message>
        <source>★★★★★</source>
        <translation>★★★★★</translation>
    </message>
    <message>
        <source>빨강 라벨</source>
        <translation>Red label</translation>
    </message>
    <message>
        <source>노랑 라벨</source>
        <translation>Yellow label</translation>
    </message>
    <message>
        <source>초록 라벨</source>
        <translation>Green label</translation>
    </message>
    <message>
        <source>파랑 라벨</source>
        <translation>Blue label</translation>
    </message>
    <message>
        <source>보라 라벨</source>
        <translation>Purple label</translation>
    </message>
    <message>
        <source>거부</source>
        <translation>Reject</translation>
    </message>
    <message>
        <source>거부 취소</source>
        <translation>Unreject</translation>
    </message>
</context>
<context>
    <name>FolderField</name>
    <message>
        <source>Browse...</source>
        <translation>Browse...</translation>
    </message>
</context>
<context>
    <name>FullScreenView</name>
    <message>
        <source>전체 화면</source>
        <translation>Full screen</translation>
    </message>
    <message>
        <source>거부</source>
        <translation>Rejected</translation>
    </message>
</context>
<context>
    <name>JpegColourChoice</name>
    <message>
        <source>JPG 파일의 색상 저장 방식을 선택합니다.<byte value="xd"/>
RGB가 기본값이며, YCbCr 4:2:0은 대부분의 JPG 파일과 같은 방식입니다.</source>
        <translation>Chooses how saved JPG files store colour.<byte value="xd"/>
RGB is the default; YCbCr 4:2:0 is the way most JPG files are stored.</translation>
    </message>
</context>
<context>
    <name>MainOptionPanel</name>
    <message>
        <source>Bit-Depht : </source>
        <translation>Bit depth : </translation>
    </message>
    <message>
        <source>설정 저장 및 적용</source>
        <translation>Save and Apply</translation>
    </message>
    <message>
        <source>Windows 파일 등록정보에서 확인이 가능합니다.</source>
        <translation>Shown in the file properties of Windows.</translation>
    </message>
    <message>
        <source>입력하신 내용은 파일변환시 EXIF 정보에 저장됩니다.</source>
        <translation>What you enter here is stored in the EXIF data of the converted files.</translation>
    </message>
    <message>
        <source>TIFF 파일 저장시 TIFF 압축 형식을 선택합니다.
일반적으로 무압축을 사용하며 &apos;UNCOMPRESSED&apos;로 선택하여 사용하시면  됩니다.</source>
        <translation>Chooses the compression of saved TIFF files.
Usually no compression is used: choose &apos;UNCOMPRESSED&apos;.</translation>
    </message>
    <message>
        <source>프로그램 시작 폴더 설정</source>
        <translation>Open this folder at start-up</translation>
    </message>
    <message>
        <source>원본 파일과 동일한 폴더에 저장</source>
        <translation>Save beside the source file</translation>
    </message>
    <message>
        <source>변환된 파일은 파일명 뒤에 &apos;_Pm&apos; 가 추가됩니다.</source>
        <translation>Converted files get &apos;_Pm&apos; added to their names.</translation>
    </message>
    <message>
        <source>원본 파일의 하위 폴더에 저장</source>
        <translation>Save in a sub-folder</translation>
    </message>
    <message>
        <source>원본 파일이 있는 폴더 하위에 OutPut 폴더를 생성하여 변환된 파일을 저장합니다.</source>
        <translation>Creates an OutPut folder in the source file&apos;s folder and saves the converted files there.</translation>
    </message>
    <message>
        <source>지정한 폴더에 저장</source>
        <translation>Save in the chosen folder</translation>
    </message>
    <message>
        <source>변환된 파일을 저장 할 폴더를 선택하여 주세요!</source>
        <translation>Please choose the folder for the converted files!</translation>
    </message>
    <message>
        <source>파일 크기와 날짜 표시</source>
        <translation>Show file size and date</translation>
    </message>
    <message>
        <source>썸네일 아래 파일 이름과 함께 크기와 날짜를 표시합니다.</source>
        <translation>Shows each file&apos;s size and date under its name.</translation>
    </message>
</context>
<context>
    <name>OutputFileChoices</name>
    <message>
        <source>덮어쓰기</source>
        <translation>Overwrite</translation>
    </message>
    <message>
        <source>건너뛰기</source>
        <translation>Skip</translation>
    </message>
    <message>
        <source>새 번호 이름으로 저장</source>
        <translation>Save under a new numbered name</translation>
    </message>
    <message>
        <source>원본이 더 새로우면 덮어쓰기</source>
        <translation>Overwrite if the source is newer</translation>
    </message>
    <message>
        <source>변환된 파일의 이름 형식입니다. 비워 두면 &apos;원본이름_Pm&apos;이 됩니다.
{name} 원본 이름, {ext} 원본 확장자, {seq} 순번 ({seq:3} = 001),
{date} 촬영 날짜, {time} 촬영 시각, {camera} 카메라, {lens} 렌즈, {iso} ISO</source>
        <translation>The pattern of converted file names. Left empty, names are &apos;SOURCENAME_Pm&apos;.
{name} source name, {ext} source extension, {seq} number ({seq:3} = 001),
{date} date taken, {time} time taken, {camera} camera, {lens} lens, {iso} ISO</translation>
    </message>
    <message>
        <source>같은 이름의 파일이 이미 있을 때의 처리 방법을 선택합니다.</source>
        <translation>Chooses what happens when a file of the same name is already there.</translation>
    </message>
    <message>
        <source>원본 파일의 날짜 유지</source>
        <translation>Keep the source file&apos;s date</translation>
    </message>
    <message>
        <source>변환된 파일의 수정 날짜를 원본 파일과 같게 합니다.</source>
        <translation>Gives converted files the modification date of their source.</translation>
    </message>
    <message>
        <source>파일 이름</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>같은 이름</source>
        <translation>If it exists</translation>
    </message>
</context>
<context>
    <name>ResizeChoice</name>
    <message>
        <source>변환된 이미지의 크기를 정합니다. 비율은 그대로 유지됩니다.</source>
        <translation>Sets the size of converted pictures; their proportions stay.</translation>
    </message>
    <message>
        <source>지정한 크기보다 작은 이미지도 크게 늘립니다.</source>
        <translation>Also enlarges pictures smaller than the size given.</translation>
    </message>
</context>
<context>
    <name>TFAbout</name>
    <message>
        <source>Pelmora 1.1
RAW image file convert

Pelmora는 카메라 RAW 파일을 찍는 사진가를 위한 프로그램입니다. 폴더의 사진을 썸네일로 살펴보고, 선택한 파일을 한 번에 JPG 또는 TIFF 파일로 변환하며, 카메라의 EXIF 정보와 사용자 정보를 함께 저장합니다.

사용 조건
이 프로그램은 개인과 기업 모두 무료로 사용할 수 있습니다. 프로그램을 수정하거나 판매할 수 없으며, 사용으로 인해 생긴 손해에 대해 제작자는 책임을 지지 않습니다.</source>
        <translation>Pelmora 1.1
RAW image file convert

Pelmora is a program for photographers who shoot camera RAW files. It shows the pictures of a folder as thumbnails, converts the selected files to JPG or TIFF in one go, and stores the camera&apos;s EXIF data and your own fields with them.

Terms of use
This program is free for private and business use. It may not be modified or sold, and its maker is not liable for any damage caused by its use.</translation>
    </message>
    <message>
        <source>무료 프로그램입니다. 수정 및 판매를 금합니다.</source>
        <translation>Free program. Modifying and selling it are prohibited.</translation>
    </message>
    <message>
        <source>확인</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>TFView</name>
    <message>
        <source>이미지 기본 값은 1 입니다.
1 이상 1.5 또는 2 이상을 입력하실 수 있습니다.</source>
        <translation>The picture&apos;s default value is 1.
You can enter 1 or more, such as 1.5 or 2.</translation>
    </message>
    <message>
        <source>적용</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>사용자는 RAW 파일의 Balance 설정 값을 저장할 수 있습니다.
저장된 값은 해당 파일명과 같은 이름의 pmz 파일로 저장되며 
pmz 파일은 RAW 파일과 함께 있어야 합니다.

설정 파일을 생서하시면 다음에 해당 RAW 파일을 열람할 경우 미리
설정한 설정 파일의 정보를 이용하여 설정된 값으로 보실 수 있으며
모든 파일 변환시에도 각각의 설정파일을 적용하여 최적의 이미지로
변환이 가능합니다.</source>
        <translation>You can save the Balance values of a RAW file.
They are stored in a pmz file with the same name as the picture,
which must stay beside the RAW file.

Once the settings file exists, the RAW file is shown with
those values whenever you open it, and every batch conversion
applies each file&apos;s own settings for the best picture.</translation>
    </message>
    <message>
        <source>Jpg 상세 옵션은 메인 화면 오른쪽의 &apos;JPG Option&apos; 에서 설정 하세요</source>
        <translation>Set the detailed JPG options in &apos;JPG Option&apos; on the right of the main window</translation>
    </message>
    <message>
        <source>TIFF 상세 옵션은 메인 화면 오른쪽의 &apos;JPG Option&apos; 에서 설정 하세요</source>
        <translation>Set the detailed TIFF options in &apos;JPG Option&apos; on the right of the main window</translation>
    </message>
    <message>
        <source>EXIF 삭제</source>
        <translation>Remove EXIF</translation>
    </message>
    <message>
        <source>RAW Option 설정 값을 이미지에 적용합니다.
(RAW 파일만 적용 가능합니다.)</source>
        <translation>Applies the RAW Option values to the picture.
(RAW files only.)</translation>
    </message>
    <message>
        <source>RAW 설정 파일 생성</source>
        <translation>Create RAW Settings File</translation>
    </message>
    <message>
        <source>RAW 설정 파일 저장</source>
        <translation>Save RAW Settings File</translation>
    </message>
    <message>
        <source>&apos;%1&apos;은(는) 지금 보고 있는 원본 파일입니다.
원본 파일을 바꾸시겠습니까?</source>
        <translation>&apos;%1&apos; is the original file you are viewing.
Replace the original file?</translation>
    </message>
    <message>
        <source>&apos;%1&apos; 파일이 이미 있습니다.
바꾸시겠습니까?</source>
        <translation>&apos;%1&apos; already exists.
Replace it?</translation>
    </message>
</context>
<context>
    <name>TFmain</name>
    <message>
        <source>전체 화면</source>
        <translation>Full screen</translation>
    </message>
    <message>
        <source>Bit-Depht : %1-Bit color</source>
        <translation>Bit depth : %1-bit colour</translation>
    </message>
    <message>
        <source>모두 선택</source>
        <translation>Select All</translation>
    </message>
    <message>
        <source>선택 풀기</source>
        <translation>Deselect</translation>
    </message>
    <message>
        <source>선택 삭제</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>선택 한 이미지 파일 삭제</source>
        <translation>Delete the selected picture files</translation>
    </message>
    <message>
        <source>파일 변환</source>
        <translation>Convert</translation>
    </message>
    <message>
        <source>모든 선택 파일 JPG 또는 TIFF 파일로 변환</source>
        <translation>Convert all selected files to JPG or TIFF</translation>
    </message>
    <message>
        <source>이미지 보기</source>
        <translation>View</translation>
    </message>
    <message>
        <source>이미지 보기 및 JPG 또는 TIFF 파일 저장</source>
        <translation>View the picture and save it as JPG or TIFF</translation>
    </message>
    <message>
        <source>업데이트...</source>
        <translation>Update...</translation>
    </message>
    <message>
        <source>모든 이미지 선택</source>
        <translation>Select All Pictures</translation>
    </message>
    <message>
        <source>모든 선택 풀기</source>
        <translation>Deselect All</translation>
    </message>
    <message>
        <source>선택 이미지 파일 삭제</source>
        <translation>Delete Selected Picture Files</translation>
    </message>
    <message>
        <source>새로 고침</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>최신 업데이트 버전 확인</source>
        <translation>Check for Updates</translation>
    </message>
    <message>
        <source>삭제하실 이미지를 먼저 서택하세요!</source>
        <translation>Please select the pictures to delete first!</translation>
    </message>
    <message>
        <source>파일삭제</source>
        <translation>Delete Files</translation>
    </message>
    <message>
        <source>선택하신 파일을 삭제합니다.</source>
        <translation>The selected files will be deleted.</translation>
    </message>
    <message>
        <source>작업하실 이미지를 먼저 선택하세요!</source>
        <translation>Please select the pictures to work on first!</translation>
    </message>
    <message>
        <source>모든 선택 파일을 JPG 또는 TIFF 파일로 변환</source>
        <translation>Convert All Selected Files to JPG or TIFF</translation>
    </message>
    <message>
        <source> 총 %1개의 이미지 선택.</source>
        <translation> %1 pictures selected.</translation>
    </message>
    <message>
        <source> RAW 설정 파일이 있는 경우 설정하신 값으로 이미지를 변환합니다.</source>
        <translation> Pictures that have a RAW settings file are converted with its values.</translation>
    </message>
    <message>
        <source>이미지를 먼저 선택하세요!</source>
        <translation>Please select a picture first!</translation>
    </message>
    <message>
        <source>최신 버전을 사용 중입니다.</source>
        <translation>You are using the latest version.</translation>
    </message>
    <message>
        <source>새로운 버전이 있습니다.

지금 홈페이지(%1)로 방문하여 다운받을 수 있습니다.</source>
        <translation>A new version is available.

You can download it now from the home page (%1).</translation>
    </message>
    <message>
        <source>업그레이드 확인 서버와 연결 할 수 없습니다.

직접 %1 으로 방문하세요!</source>
        <translation>Cannot reach the update server.

Please visit %1 yourself!</translation>
    </message>
    <message>
        <source>저장하지 않은 설정 변경이 있습니다: %1

저장하고 종료하시겠습니까?</source>
        <translation>Some option changes are not saved: %1

Save them before closing?</translation>
    </message>
    <message>
        <source>다음 파일은 휴지통으로 옮길 수 없습니다:
</source>
        <translation>These files cannot be moved to the trash:
</translation>
    </message>
    <message>
        <source>  … 외 %1개
</source>
        <translation>  … and %1 more
</translation>
    </message>
    <message>
        <source>
영구 삭제한 파일은 복구할 수 없습니다. 영구 삭제하시겠습니까?</source>
        <translation>
A file deleted permanently cannot be recovered. Delete them permanently?</translation>
    </message>
    <message>
        <source>평가</source>
        <translation>Rating</translation>
    </message>
    <message>
        <source>새 사이드카를 NAME.xmp로 만들기</source>
        <translation>New sidecars as NAME.xmp</translation>
    </message>
    <message>
        <source>선택한 사진 중 %1장은 RAW+JPG 쌍입니다.

예: RAW와 JPEG를 모두 삭제
아니요: RAW만 삭제하고 JPEG는 남김</source>
        <translation>%1 of the selected pictures are RAW+JPG pairs.

Yes: delete both the RAW and the JPEG
No: delete only the RAW and keep the JPEG</translation>
    </message>
</context>
<context>
    <name>TiffDepthBox</name>
    <message>
        <source>TIFF 파일을 채널당 16비트로 저장합니다 (RAW, 16비트 TIFF와 PNG의 계조를 그대로 보존).
JPEG, OLDJPEG 및 팩스 압축에서는 사용할 수 없습니다.</source>
        <translation>Saves TIFF files with 16 bits per channel (keeps the tonal range of RAW files and of 16-bit TIFF and PNG).
Not available with JPEG, OLDJPEG and the fax compressions.</translation>
    </message>
</context>
<context>
    <name>Tpros</name>
    <message>
        <source>Windows 파일 등록정보에서 확인이 가능합니다.</source>
        <translation>Shown in the file properties of Windows.</translation>
    </message>
    <message>
        <source>TIFF 파일 저장시 TIFF 압축 형식을 선택합니다.<byte value="xd"/>
일반적으로 무압축을 사용하며 &apos;UNCOMPRESSED&apos;로 선택하여 사용하시면  됩니다.</source>
        <translation>Chooses the compression of saved TIFF files.<byte value="xd"/>
Usually no compression is used: choose &apos;UNCOMPRESSED&apos;.</translation>
    </message>
    <message>
        <source>Jpg 상세 옵션은 메인 화면 오른쪽의 &apos;JPG Option&apos; 에서 설정 하세요</source>
        <translation>Set the detailed JPG options in &apos;JPG Option&apos; on the right of the main window</translation>
    </message>
    <message>
        <source>TIFF 상세 옵션은 메인 화면 오른쪽의 &apos;JPG Option&apos; 에서 설정 하세요</source>
        <translation>Set the detailed TIFF options in &apos;JPG Option&apos; on the right of the main window</translation>
    </message>
    <message>
        <source>EXIF 삭제</source>
        <translation>Remove EXIF</translation>
    </message>
    <message>
        <source>원본 파일과 동일한 폴더에 저장 (*_PM.*)</source>
        <translation>Save beside the source file (*_PM.*)</translation>
    </message>
    <message>
        <source>변환된 파일은 파일명 뒤에 &apos;_Pm&apos; 가 추가됩니다.</source>
        <translation>Converted files get &apos;_Pm&apos; added to their names.</translation>
    </message>
    <message>
        <source>원본 파일의 하위 폴더에 저장 (..\Output)</source>
        <translation>Save in the sub-folder (output)</translation>
    </message>
    <message>
        <source>원본 파일이 있는 폴더 하위에 OutPut 폴더를 생성하여 변환된 파일을 저장합니다.</source>
        <translation>Creates an OutPut folder in the source file&apos;s folder and saves the converted files there.</translation>
    </message>
    <message>
        <source>지정한 폴더에 저장</source>
        <translation>Save in the chosen folder</translation>
    </message>
    <message>
        <source>변환된 파일을 저장 할 폴더를 선택하여 주세요!</source>
        <translation>Please choose the folder for the converted files!</translation>
    </message>
    <message>
        <source>변환 시작</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>변환 중지</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>창 닫기</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>출력 폴더 열기</source>
        <translation>Open output folder</translation>
    </message>
    <message>
        <source>출력 폴더를 열 수 없습니다. 폴더 위치:
%1</source>
        <translation>The output folder could not be opened. It is here:
%1</translation>
    </message>
    <message>
        <source>All Make...</source>
        <translation>All files</translation>
    </message>
    <message>
        <source>변환된 파일이 있는 폴더를 파일 관리자로 엽니다.</source>
        <translation>Opens the folder of the converted files in the file manager.</translation>
    </message>
    <message>
        <source>변환 중: %1 (%2/%3)</source>
        <translation>Converting: %1 (%2/%3)</translation>
    </message>
    <message>
        <source>품질은 JPG의 Quality 값을 따릅니다.</source>
        <translation>The quality is the JPG Quality value.</translation>
    </message>
    <message>
        <source>로그 저장</source>
        <translation>Save log</translation>
    </message>
    <message>
        <source>마지막 변환에서 파일마다 저장된 위치, 결과, 이유, 크기와 시간을 JSON 파일로 저장합니다.</source>
        <translation>Saves, for every file of the last run, where it was written, the outcome, the reason, the size and the time, as a JSON file.</translation>
    </message>
    <message>
        <source>파일 이름 형식을 사용할 수 없습니다: %1</source>
        <translation>The file name pattern cannot be used: %1</translation>
    </message>
    <message>
        <source>로그를 저장하지 못했습니다.
%1</source>
        <translation>The log was not saved.
%1</translation>
    </message>
    <message>
        <source>변환된 파일을 저장할 폴더를 선택하여 주세요! (%1)</source>
        <translation>Please choose the folder for the converted files! (%1)</translation>
    </message>
</context>
<context>
    <name>ViewerSession</name>
    <message>
        <source>&apos;%1&apos; 파일의 RAW 설정 파일을 생성하였습니다.

RAW 설정 파일은 &apos;%2&apos; 입니다.</source>
        <translation>The RAW settings file of &apos;%1&apos; has been created.

The RAW settings file is &apos;%2&apos;.</translation>
    </message>
    <message>
        <source>내장 미리 보기 — RAW 데이터를 읽을 수 없음</source>
        <translation>embedded preview — RAW data unreadable</translation>
    </message>
    <message>
        <source>이 파일의 RAW 데이터를 읽을 수 없어, 보이는 그림은 카메라가 파일에 넣어 둔 내장 미리 보기(%1 × %2)입니다.

이 미리 보기로 저장하시겠습니까?</source>
        <translation>The RAW data of this file cannot be read: the picture shown is the embedded preview the camera stored in the file (%1 × %2).

Save from this preview?</translation>
    </message>
</context>
</TS>
